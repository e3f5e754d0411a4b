"""The simulator's fault verbs are listed once, in its fault syntax table
(sim/sim_state.cpp): tools/wine-sim takes them from there, and the faults
table of sim/README.md must name the same verbs with the same arguments."""

import os
import re
import subprocess
import tempfile
import unittest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def simulator_verbs():
    """{verb: kind of arguments} of the simulator's table."""
    with open(os.path.join(REPO, "sim", "sim_state.cpp")) as f:
        source = f.read()
    table = re.search(r"kFaultSyntax\[\] = \{(.*?)\n\};", source, re.S).group(1)
    return dict(re.findall(r'\{"([a-z-]+)", (k\w+)\}', table))


def readme_entries():
    """{verb: words after it} of sim/README.md's faults table."""
    with open(os.path.join(REPO, "sim", "README.md")) as f:
        readme = f.read()
    section = readme.split("### `faults`", 1)[1].split("\n### ", 1)[0]
    entries = {}
    for row in re.findall(r"^\| (`[^|]*?(?:\\\|[^|]*?)*`(?: / `[^`]*`)*) \|", section, re.M):
        for entry in re.findall(r"`([^`]+)`", row):
            words = entry.replace("\\|", "|").split()
            entries[words[0]] = words[1:]
    return entries


# What each kind of arguments looks like in the table.
ARGUMENTS = {
    "kNoArgs": lambda words: words == [],
    "kNumber": lambda words: len(words) == 1 and not words[0].startswith("["),
    "kNumberOptionalErrorInfo": lambda words: words[1:] == ["[errorinfo]"],
    "kNumberOptionalSubject": lambda words: len(words) == 2 and words[1].startswith("["),
}


class FaultVerbs(unittest.TestCase):
    def test_the_readme_lists_the_simulators_verbs(self):
        verbs, entries = simulator_verbs(), readme_entries()
        self.assertGreater(len(verbs), 30, "the simulator's table was not found")
        self.assertEqual(sorted(entries), sorted(verbs))

    def test_the_readme_gives_each_verb_its_arguments(self):
        entries = readme_entries()
        for verb, kind in sorted(simulator_verbs().items()):
            with self.subTest(verb=verb):
                self.assertTrue(ARGUMENTS[kind](entries.get(verb, ["?"])),
                                "%s takes %s, the table shows %r" % (verb, kind, entries.get(verb)))

    def test_wine_sim_takes_every_verb_and_refuses_others(self):
        # A template that does not exist ends each run right after the
        # faults are checked.
        missing = os.path.join(tempfile.gettempdir(), "no-such-template-%d" % os.getpid())
        cases = [(verb, True) for verb in sorted(simulator_verbs())] + [
            ("wmi-conect", False), ("Get", False), ("fw", False)]
        for verb, known in cases:
            with self.subTest(verb=verb):
                run = subprocess.run([os.path.join(REPO, "tools", "wine-sim"), "--template", missing,
                                      "--fault", verb + " 1", "--", "x.exe"],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, timeout=120)
                refused = b"unknown fault" in run.stderr
                self.assertNotEqual(run.returncode, 0)
                self.assertEqual(refused, not known, run.stderr.decode(errors="replace"))


if __name__ == "__main__":
    unittest.main()
