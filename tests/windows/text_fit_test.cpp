// Every translation laid out in the mode popup and in the About window: each
// text measured with the font its window creates for it, the way the window
// measures it, and placed by the program's own layout functions. A text must
// stay inside its rectangle and keep a few pixels from its neighbours (the
// labels from the radios and from each other, the version line from the check
// box). The strings are read from each language's string table directly, so
// one process checks all 39 tables whatever the user's language is.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "about_layout.h"
#include "popup_layout.h"
#include "ui_language.h"

namespace {

struct Language {
  WORD id;
  const char* tag;
};

const Language kLanguages[] = {
    {0x0001, "ar"},      {0x0002, "bg"},      {0x0004, "zh-Hans"}, {0x0005, "cs"},
    {0x0006, "da"},      {0x0007, "de"},      {0x0008, "el"},      {0x000A, "es"},
    {0x000B, "fi"},      {0x000C, "fr"},      {0x000D, "he"},      {0x000E, "hu"},
    {0x0010, "it"},      {0x0011, "ja"},      {0x0012, "ko"},      {0x0013, "nl"},
    {0x0014, "nb"},      {0x0015, "pl"},      {0x0018, "ro"},      {0x0019, "ru"},
    {0x001A, "hr"},      {0x001B, "sk"},      {0x001D, "sv"},      {0x001E, "th"},
    {0x001F, "tr"},      {0x0024, "sl"},      {0x0025, "et"},      {0x0026, "lv"},
    {0x0027, "lt"},      {0x0404, "zh-Hant"}, {0x0409, "en-US"},   {0x0416, "pt-BR"},
    {0x0816, "pt-PT"},   {0x081A, "sr-Latn"}, {0x0C04, "zh-Hant"}, {0x1404, "zh-Hant"},
    {0x181A, "sr-Latn"}, {0x241A, "sr-Latn"}, {0x2C1A, "sr-Latn"},
};

// Pixels that neighbouring elements keep between them, and that the popup's
// texts keep from its edges.
constexpr int kMinimumGap = 4;

// A string of one language, read from its block of 16 counted strings.
std::wstring StringOf(int id, WORD lang) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC block = FindResourceExW(module, RT_STRING, MAKEINTRESOURCEW(id / 16 + 1), lang);
  if (block == nullptr) return std::wstring();
  const WORD* p = static_cast<const WORD*>(LockResource(LoadResource(module, block)));
  for (int i = 0; i < id % 16; ++i) p += 1 + *p;
  return std::wstring(reinterpret_cast<const wchar_t*>(p + 1), *p);
}

std::string Utf8(const std::wstring& text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n, nullptr,
                      nullptr);
  return out;
}

// A font made the way the popup and the About window make theirs, selected
// into the measuring device context for as long as it lives.
class SelectedFont {
 public:
  SelectedFont(HDC dc, const std::wstring& face, int height, int weight) : dc_(dc) {
    font_ = CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                        FF_SWISS | DEFAULT_PITCH, face.c_str());
    previous_ = SelectObject(dc_, font_);
  }
  ~SelectedFont() {
    SelectObject(dc_, previous_);
    DeleteObject(font_);
  }
  SelectedFont(const SelectedFont&) = delete;
  SelectedFont& operator=(const SelectedFont&) = delete;

  // The face the font mapper chose.
  std::wstring Face() const {
    wchar_t face[LF_FACESIZE] = L"";
    GetTextFaceW(dc_, LF_FACESIZE, face);
    return face;
  }

 private:
  HDC dc_;
  HFONT font_;
  HGDIOBJ previous_;
};

// A memory device context with the screen's text metrics.
class MeasuringDc {
 public:
  MeasuringDc() : dc_(CreateCompatibleDC(nullptr)) {}
  ~MeasuringDc() { DeleteDC(dc_); }
  MeasuringDc(const MeasuringDc&) = delete;
  MeasuringDc& operator=(const MeasuringDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

// One line of text, as GetTextExtentPoint32W gives it.
SIZE Extent(HDC dc, const std::wstring& text) {
  SIZE size = {0, 0};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size;
}

// A text broken into lines to the width of box with the window's format, as
// DrawTextW works it out; gives the width and height it needs.
SIZE Wrapped(HDC dc, const std::wstring& text, const UiRect& box, uint32_t format) {
  RECT r = {box.left, box.top, box.right, box.bottom};
  DrawTextW(dc, text.c_str(), -1, &r, format | DT_CALCRECT);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// What a window shows: the pixels from left and top up to, not including,
// right and bottom.
struct Area {
  std::string name;
  int left;
  int top;
  int right;
  int bottom;
};

std::string Show(const Area& a) {
  return a.name + " (" + std::to_string(a.left) + ", " + std::to_string(a.top) + ", " +
         std::to_string(a.right) + ", " + std::to_string(a.bottom) + ")";
}

// A text drawn at a reference point with a text alignment: TA_LEFT or TA_RIGHT
// (with TA_RTLREADING or not) or TA_CENTER, always hanging from the point.
Area TextAt(const std::string& name, int x, int y, uint32_t align, SIZE size) {
  int left = x;
  if ((align & TA_CENTER) == TA_CENTER) {
    left = x - size.cx / 2;
  } else if ((align & TA_RIGHT) == TA_RIGHT) {
    left = x - size.cx;
  }
  return Area{name, left, y, left + static_cast<int>(size.cx), y + static_cast<int>(size.cy)};
}

// A picture drawn into a layout rectangle (x = left, width = right - left).
Area Picture(const std::string& name, const UiRect& r) {
  return Area{name, r.left, r.top, r.right, r.bottom};
}
Area Picture(const std::string& name, const AboutImageBox& b) {
  return Area{name, b.x, b.y, b.x + b.width, b.y + b.height};
}

// The problems found for one language.
class Findings {
 public:
  // inner lies in outer, at least margin pixels from each of its edges.
  void Inside(const Area& inner, const Area& outer, int margin) {
    if (inner.left >= outer.left + margin && inner.right <= outer.right - margin &&
        inner.top >= outer.top + margin && inner.bottom <= outer.bottom - margin) {
      return;
    }
    Problem(
        Show(inner) + " leaves " + Show(outer) +
        (margin > 0 ? " or comes closer than " + std::to_string(margin) + " px to its edge" : ""));
  }

  // Every two of the areas keep the minimum gap, across or down.
  void Apart(const std::vector<Area>& areas) {
    for (size_t i = 0; i < areas.size(); ++i) {
      for (size_t j = i + 1; j < areas.size(); ++j) {
        const Area& a = areas[i];
        const Area& b = areas[j];
        int across = std::max(b.left - a.right, a.left - b.right);
        int down = std::max(b.top - a.bottom, a.top - b.bottom);
        int gap = std::max(across, down);
        if (gap < kMinimumGap) {
          Problem(Show(a) + " and " + Show(b) +
                  (gap < 0 ? " overlap" : " are only " + std::to_string(gap) + " px apart"));
        }
      }
    }
  }

  // A wrapped text needs no more than its box.
  void Fits(const std::string& name, SIZE needed, const UiRect& box) {
    int width = box.right - box.left;
    int height = box.bottom - box.top;
    if (needed.cx <= width && needed.cy <= height) return;
    Problem(name + " needs " + std::to_string(needed.cx) + " x " + std::to_string(needed.cy) +
            " px, its box has " + std::to_string(width) + " x " + std::to_string(height));
  }

  void Problem(const std::string& text) { problems_.push_back(text); }
  const std::vector<std::string>& Problems() const { return problems_; }

 private:
  std::vector<std::string> problems_;
};

void Report(const Language& lang, const Findings& findings) {
  for (const std::string& problem : findings.Problems()) {
    ADD_FAILURE() << "language 0x" << std::hex << lang.id << std::dec << " (" << lang.tag
                  << "): " << problem;
  }
}

// The full name of the face the font mapper chose ("Liberation Sans Bold"):
// the name under which the faces linked to it are registered.
std::wstring FullFaceName(HDC dc) {
  UINT size = GetOutlineTextMetricsW(dc, 0, nullptr);
  if (size == 0) return std::wstring();
  std::vector<BYTE> buffer(size);
  OUTLINETEXTMETRICW* metrics = reinterpret_cast<OUTLINETEXTMETRICW*>(buffer.data());
  if (GetOutlineTextMetricsW(dc, size, metrics) == 0) return std::wstring();
  return reinterpret_cast<const wchar_t*>(buffer.data() +
                                          reinterpret_cast<UINT_PTR>(metrics->otmpFaceName));
}

// The faces that draw a text in a font made like the windows' fonts: the face
// the font mapper gives, then the faces linked to it, in their order.
struct FaceChain {
  std::wstring fullName;  // of the mapped face
  std::vector<std::wstring> faces;
};

FaceChain FacesFor(HDC dc, const std::wstring& face, int height, int weight) {
  FaceChain chain;
  {
    SelectedFont font(dc, face, height, weight);
    chain.faces.push_back(font.Face());
    chain.fullName = FullFaceName(dc);
  }
  wchar_t links[4096] = L"";
  DWORD bytes = sizeof links - sizeof(wchar_t);
  if (RegGetValueW(HKEY_LOCAL_MACHINE,
                   L"Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink",
                   chain.fullName.c_str(), RRF_RT_REG_MULTI_SZ, nullptr, links,
                   &bytes) != ERROR_SUCCESS) {
    return chain;
  }
  // "file,face" or "file,face,scaling", each ended by a NUL.
  for (const wchar_t* entry = links; *entry != L'\0'; entry += wcslen(entry) + 1) {
    std::wstring e = entry;
    size_t comma = e.find(L',');
    if (comma == std::wstring::npos) continue;
    chain.faces.push_back(e.substr(comma + 1, e.find(L',', comma + 1) - comma - 1));
  }
  return chain;
}

// The characters of text that none of the faces has a glyph for, each once.
std::wstring Uncovered(HDC dc, const std::wstring& text, const std::vector<std::wstring>& faces,
                       int height, int weight) {
  std::vector<bool> covered(text.size(), false);
  for (const std::wstring& f : faces) {
    SelectedFont font(dc, f, height, weight);
    if (lstrcmpiW(font.Face().c_str(), f.c_str()) != 0)
      continue;  // a linked face that is not installed
    std::vector<WORD> glyphs(text.size());
    GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()), glyphs.data(),
                     GGI_MARK_NONEXISTING_GLYPHS);
    for (size_t i = 0; i < text.size(); ++i) covered[i] = covered[i] || glyphs[i] != 0xFFFF;
  }
  std::wstring missing;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!covered[i] && missing.find(text[i]) == std::wstring::npos) missing += text[i];
  }
  return missing;
}

}  // namespace

TEST(TextFit, PopupLabelsLinkAndRadiosKeepApartInEveryLanguage) {
  MeasuringDc dc;
  std::printf("popup: language, label width m, size W x H, link width\n");
  for (const Language& lang : kLanguages) {
    const std::wstring face = StringOf(IDS_FONT_FACE, lang.id);  // both windows' face
    const std::wstring on = StringOf(IDS_ON, lang.id);
    const std::wstring off = StringOf(IDS_OFF, lang.id);
    const std::wstring about = StringOf(IDS_ABOUT_LINK, lang.id);
    ASSERT_FALSE(face.empty() || on.empty() || off.empty() || about.empty()) << lang.tag;

    SIZE onSize, offSize, linkSize;
    {
      SelectedFont font(dc.get(), face, kPopupLabelFontHeight, FW_NORMAL);
      onSize = Extent(dc.get(), on);
      offSize = Extent(dc.get(), off);
    }
    {
      SelectedFont font(dc.get(), face, kPopupLinkFontHeight, FW_NORMAL);
      linkSize = Extent(dc.get(), about);
    }

    // The layout of the first popup of a process in this language.
    PopupLayout layout = DefaultPopupLayout();
    const int m = std::max(onSize.cx, offSize.cx);
    const PopupSize size = SizePopupForLabels(&layout, m);
    FitLinkToText(&layout, linkSize.cx);
    std::printf("  %-8s m %3d  %3d x %3d  link %3ld\n", lang.tag, m, size.width, size.height,
                linkSize.cx);

    const uint32_t align = PopupTextAlignment(IsRtlLanguage(lang.id));
    const Area popup{"popup", 0, 0, size.width, size.height};
    const Area onLabel = TextAt("On label", layout.onLabel.x, layout.onLabel.y, align, onSize);
    const Area offLabel = TextAt("Off label", layout.offLabel.x, layout.offLabel.y, align, offSize);
    const Area link = TextAt("About link", layout.linkPoint.x, layout.linkPoint.y, align, linkSize);
    // The link's hit rectangle holds its edges.
    const Area linkHit{"link rectangle", layout.linkRect.left, layout.linkRect.top,
                       layout.linkRect.right + 1, layout.linkRect.bottom + 1};

    Findings findings;
    for (const Area& text : {onLabel, offLabel, link}) findings.Inside(text, popup, kMinimumGap);
    findings.Inside(link, linkHit, 0);
    findings.Inside(linkHit, popup, 0);
    findings.Apart({onLabel, offLabel, Picture("On radio", layout.onRadio),
                    Picture("Off radio", layout.offRadio), link});
    Report(lang, findings);
  }
}

TEST(TextFit, AboutWindowTextsStayInTheirBoxesInEveryLanguage) {
  MeasuringDc dc;
  const Area column{"text column", kAboutIntroductionBox.left, 0, kAboutIntroductionBox.right,
                    kAboutClientHeight};
  const Area sections{"section column", kAboutOnTextBox.left, 0, kAboutOnTextBox.right,
                      kAboutClientHeight};
  const int introHeight = kAboutIntroductionBox.bottom - kAboutIntroductionBox.top;
  const int sectionHeight = kAboutOnTextBox.bottom - kAboutOnTextBox.top;
  std::printf(
      "About: language, heading width, text heights (introduction of %d, On and Off of %d), "
      "bottom line: free pixels between the version and the check box\n",
      introHeight, sectionHeight);
  for (const Language& lang : kLanguages) {
    const bool rtl = IsRtlLanguage(lang.id);
    const AboutTextPlan plan = AboutTextPlanFor(rtl);
    const std::wstring face = StringOf(IDS_FONT_FACE, lang.id);
    Findings findings;

    SIZE heading;
    {
      SelectedFont font(dc.get(), face, kHeadingFont.height, kHeadingFont.weight);
      heading = Extent(dc.get(), StringOf(IDS_ABOUT_HEADING, lang.id));
    }
    findings.Inside(TextAt("heading", plan.heading.x, plan.heading.y, plan.lineAlign, heading),
                    column, 0);

    SIZE intro;
    {
      SelectedFont font(dc.get(), face, kIntroductionFont.height, kIntroductionFont.weight);
      intro = Wrapped(dc.get(), StringOf(IDS_ABOUT_INTRODUCTION, lang.id), kAboutIntroductionBox,
                      plan.boxFormat);
    }
    findings.Fits("introduction", intro, kAboutIntroductionBox);

    {
      SelectedFont font(dc.get(), face, kSectionHeadingFont.height, kSectionHeadingFont.weight);
      findings.Inside(TextAt("On heading", plan.onHeading.x, plan.onHeading.y, plan.lineAlign,
                             Extent(dc.get(), StringOf(IDS_ON, lang.id))),
                      sections, 0);
      findings.Inside(TextAt("Off heading", plan.offHeading.x, plan.offHeading.y, plan.lineAlign,
                             Extent(dc.get(), StringOf(IDS_OFF, lang.id))),
                      sections, 0);
    }

    SIZE onText, offText;
    {
      SelectedFont font(dc.get(), face, kSectionTextFont.height, kSectionTextFont.weight);
      onText =
          Wrapped(dc.get(), StringOf(IDS_ABOUT_ON_TEXT, lang.id), kAboutOnTextBox, plan.boxFormat);
      offText = Wrapped(dc.get(), StringOf(IDS_ABOUT_OFF_TEXT, lang.id), kAboutOffTextBox,
                        plan.boxFormat);
    }
    findings.Fits("On text", onText, kAboutOnTextBox);
    findings.Fits("Off text", offText, kAboutOffTextBox);

    // The bottom line: the check box goes next to its label, which the window
    // places by the label's measured width.
    SIZE label, version;
    {
      SelectedFont font(dc.get(), face, kBottomLineFont.height, kBottomLineFont.weight);
      label = Extent(dc.get(), StringOf(IDS_SHOW_AT_STARTUP, lang.id));
      version = Extent(dc.get(), StringOf(IDS_VERSION, lang.id));
    }
    const AboutBottomLine line = AboutBottomLineFor(rtl, label.cx);
    const Area labelText =
        TextAt("check box label", line.label.x, line.label.y, plan.lineAlign, label);
    const Area versionText =
        TextAt("version line", line.version.x, line.version.y, plan.lineAlign, version);
    const Area checkBox = Picture("check box", CheckBoxImageBox(line.checkBox));
    for (const Area& a : {labelText, versionText, checkBox}) findings.Inside(a, column, 0);
    findings.Apart({labelText, versionText, checkBox});

    const int free = rtl ? versionText.left - checkBox.right : checkBox.left - versionText.right;
    std::printf("  %-8s heading %3ld  texts %3ld %3ld %3ld  bottom line %3d\n", lang.tag,
                heading.cx, intro.cy, onText.cy, offText.cy, free);
    Report(lang, findings);
  }
}

// The measurements above mean something only where the fonts have the glyphs:
// a character that no font has is measured as a box. Under Wine the face that
// stands in for "Arial" lacks some scripts, and the test prefix links it to
// faces that have them, as Windows falls back to a font of the script.
TEST(TextFit, FontsHaveAGlyphForEveryCharacterShown) {
  if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr) {
    GTEST_SKIP() << "on Windows the text engine falls back to a font of the script where the face "
                    "lacks a glyph";
  }
  struct Shown {
    int id;
    int height;
    int weight;
  } const shown[] = {
      {107, kPopupLabelFontHeight, FW_NORMAL},
      {108, kPopupLabelFontHeight, FW_NORMAL},
      {110, kPopupLinkFontHeight, FW_NORMAL},
      {IDS_ABOUT_HEADING, kHeadingFont.height, kHeadingFont.weight},
      {IDS_ABOUT_INTRODUCTION, kIntroductionFont.height, kIntroductionFont.weight},
      {IDS_ON, kSectionHeadingFont.height, kSectionHeadingFont.weight},
      {IDS_OFF, kSectionHeadingFont.height, kSectionHeadingFont.weight},
      {IDS_ABOUT_ON_TEXT, kSectionTextFont.height, kSectionTextFont.weight},
      {IDS_ABOUT_OFF_TEXT, kSectionTextFont.height, kSectionTextFont.weight},
      {IDS_SHOW_AT_STARTUP, kBottomLineFont.height, kBottomLineFont.weight},
      {IDS_VERSION, kBottomLineFont.height, kBottomLineFont.weight},
  };
  MeasuringDc dc;
  for (const Language& lang : kLanguages) {
    const std::wstring face = StringOf(IDS_FONT_FACE, lang.id);
    std::string missing;
    for (const Shown& s : shown) {
      const FaceChain chain = FacesFor(dc.get(), face, s.height, s.weight);
      const std::wstring uncovered =
          Uncovered(dc.get(), StringOf(s.id, lang.id), chain.faces, s.height, s.weight);
      if (uncovered.empty()) continue;
      missing += " " + std::to_string(s.id) + " \"" + Utf8(uncovered) + "\" (" +
                 Utf8(chain.fullName) + " and " + std::to_string(chain.faces.size() - 1) +
                 " linked faces)";
    }
    EXPECT_TRUE(missing.empty()) << "language " << lang.tag
                                 << ": characters without a glyph:" << missing;
  }
}
