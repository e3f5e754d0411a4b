"""Every test of the build named by AMBRISK_BUILD carries exactly one of the
labels that say where its failure lies (product, sim, test-bed), so that
ctest -L and the test command's summary can tell them apart."""

import json
import os
import subprocess
import unittest

KINDS = ("product", "sim", "test-bed")


def ctest_tests(build):
    """The tests of a configured build, as ctest --show-only=json-v1 gives them."""
    out = subprocess.run(["ctest", "--show-only=json-v1", "--test-dir", build], check=True,
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, timeout=120).stdout
    return json.loads(out)["tests"]


def labels_of(test):
    for prop in test.get("properties", []):
        if prop["name"] == "LABELS":
            return list(prop["value"])
    return []


def unlabelled(tests):
    """The tests whose labels hold none or more than one of KINDS, with them."""
    wrong = {}
    for test in tests:
        kinds = [label for label in labels_of(test) if label in KINDS]
        if len(kinds) != 1:
            wrong[test["name"]] = kinds
    return wrong


class Labels(unittest.TestCase):
    longMessage = False

    def test_the_check_finds_a_test_with_none_or_two_kinds(self):
        def test(name, *labels):
            return {"name": name, "properties": [{"name": "LABELS", "value": list(labels)}]
                    if labels else []}
        tests = [test("a", "product"), test("b"), test("c", "sim", "test-bed"), test("d", "slow"),
                 test("e", "test-bed", "slow")]
        self.assertEqual(unlabelled(tests), {"b": [], "c": ["sim", "test-bed"], "d": []})

    def test_every_test_of_the_build_has_one_kind(self):
        build = os.environ.get("AMBRISK_BUILD")
        self.assertTrue(build, "AMBRISK_BUILD names no build")
        tests = ctest_tests(build)
        self.assertGreater(len(tests), 1)
        wrong = unlabelled(tests)
        self.assertFalse(wrong, "%d tests without exactly one of %s (set LABELS where they are "
                         "added):\n%s" % (len(wrong), ", ".join(KINDS), "\n".join(
                             "  %s: %s" % (name, kinds or "none") for name, kinds in
                             sorted(wrong.items())[:20])))


if __name__ == "__main__":
    unittest.main()
