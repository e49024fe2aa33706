// The resources castora.exe carries, read from the program file: the string tables in
// English and Simplified Chinese hold exactly the core's texts under the same numbers,
// the pictures have the sizes the layout expects, and the icons, the list's popup menu
// in both languages, the dialog templates, the common-controls 6 manifest with its DPI
// awareness and the version resource of the project's version are there.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <string>

#include "platform/win/wide_text.h"
#include "tests/ui/windows/castora_program.h"
#include "ui/core/main_dialog_layout.h"
#include "ui/core/string_table.h"

namespace castora {
namespace {

constexpr LANGID kEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
constexpr LANGID kChinese = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);
constexpr int kFirstStringId = 100;
constexpr int kLastStringId = 140;

class ProgramResources : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryExW(test::CastoraExecutablePath().c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << "castora.exe cannot be read";
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }
  // The text of string `id` in the table of this language; "\x01" when the table has no such block.
  std::string String(int id, LANGID language) {
    HRSRC block = FindResourceExW(module_, MAKEINTRESOURCEW(6) /* RT_STRING */,
                                  MAKEINTRESOURCEW(id / 16 + 1), language);
    if (!block) return "\x01";
    const auto* p = static_cast<const WCHAR*>(LockResource(LoadResource(module_, block)));
    for (int i = 0; i < id % 16; ++i) p += 1 + *p;  // length-prefixed UTF-16 texts
    return win::Narrow(std::wstring(p + 1, *p));
  }
  bool Has(const wchar_t* type, int id, LANGID language) {
    return FindResourceExW(module_, type, MAKEINTRESOURCEW(id), language) != nullptr;
  }
  HMODULE module_ = nullptr;
};

TEST_F(ProgramResources, StringTablesHoldTheCoresTextsInBothLanguages) {
  int compared = 0;
  for (int id = kFirstStringId; id <= kLastStringId; ++id) {
    for (auto [language, ui] : {std::pair{kEnglish, UiLanguage::English}, std::pair{kChinese, UiLanguage::SimplifiedChinese}}) {
      const std::string core = LoadUiString(id, ui);
      const std::string resource = String(id, language);
      if (core.empty()) {
        EXPECT_TRUE(resource.empty() || resource == "\x01") << "string " << id << " exists only in the resources";
        continue;
      }
      EXPECT_EQ(resource, core) << "string " << id << " in language " << language;
      ++compared;
    }
  }
  EXPECT_GT(compared, 40);  // both tables, every number the core has
}

TEST_F(ProgramResources, PicturesHaveTheSizesTheLayoutUses) {
  const PictureSet large = PictureSetFor(1920), small = PictureSetFor(1366);
  struct Case {
    int id;
    PictureSize size;
  } cases[] = {
      {136, {kBackgroundWidth, kBackgroundHeight}},
      {135, large.close}, {134, large.minimise}, {137, large.settings}, {140, large.padlock},
      {143, small.close}, {144, small.minimise}, {146, small.settings}, {145, small.padlock},
  };
  for (const Case& c : cases) {
    auto bitmap = static_cast<HBITMAP>(LoadImageW(module_, MAKEINTRESOURCEW(c.id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    ASSERT_NE(bitmap, nullptr) << "picture " << c.id;
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, c.size.width) << "picture " << c.id;
    EXPECT_EQ(info.bmHeight, c.size.height) << "picture " << c.id;
    EXPECT_EQ(info.bmBitsPixel, 24) << "picture " << c.id;
    DeleteObject(bitmap);
  }
}

TEST_F(ProgramResources, IconsMenusTemplatesManifestAndVersion) {
  const LANGID neutral = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
  EXPECT_TRUE(Has(MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */, 107, neutral));
  EXPECT_TRUE(Has(MAKEINTRESOURCEW(14), 108, neutral));
  for (int dialog : {129, 132, 142, 143}) EXPECT_TRUE(Has(MAKEINTRESOURCEW(5) /* RT_DIALOG */, dialog, neutral)) << dialog;
  EXPECT_TRUE(Has(MAKEINTRESOURCEW(4) /* RT_MENU */, 131, kEnglish));
  EXPECT_TRUE(Has(MAKEINTRESOURCEW(4), 131, kChinese));

  HRSRC manifest = FindResourceExW(module_, MAKEINTRESOURCEW(24) /* RT_MANIFEST */, MAKEINTRESOURCEW(1), neutral);
  ASSERT_NE(manifest, nullptr);
  const std::string text(static_cast<const char*>(LockResource(LoadResource(module_, manifest))),
                         SizeofResource(module_, manifest));
  EXPECT_NE(text.find("Microsoft.Windows.Common-Controls"), std::string::npos);
  EXPECT_NE(text.find("version=\"6.0.0.0\""), std::string::npos);
  // Physical pixels on every monitor (per-monitor v2, per-monitor on 8.1), never the
  // system-wide scale that virtualises the rectangles of monitors at another scale.
  EXPECT_NE(text.find(">true/pm</dpiAware>"), std::string::npos) << text;
  EXPECT_NE(text.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos) << text;
  EXPECT_EQ(text.find(">system</dpiAwareness>"), std::string::npos) << text;
  // The systems it runs on: Windows 8, 8.1, 10 and 11; nothing older.
  for (const char* system : {"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
                             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
    EXPECT_NE(text.find(std::string("<supportedOS Id=\"") + system + "\"/>"), std::string::npos) << system;
  }
  for (const char* older : {"{e2011457-1546-43c5-a5fe-008deee3d3f0}" /* Vista */,
                            "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}" /* 7 */}) {
    EXPECT_EQ(text.find(older), std::string::npos) << older;
  }

  const std::wstring path = test::CastoraExecutablePath();
  DWORD ignored = 0;
  std::string block(GetFileVersionInfoSizeW(path.c_str(), &ignored), '\0');
  ASSERT_FALSE(block.empty());
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(block.size()), block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT size = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &size));
  EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), CASTORA_VERSION_MAJOR);
  EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), CASTORA_VERSION_MINOR);
  EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), CASTORA_VERSION_BUILD);
}

// Older systems refuse the program file itself: its header names Windows 8 (6.2) as the
// oldest system and subsystem version.
TEST_F(ProgramResources, TheProgramFileNamesWindows8AsTheOldestSystem) {
  std::ifstream file(test::CastoraExecutablePath().c_str(), std::ios::binary);
  IMAGE_DOS_HEADER dos{};
  ASSERT_TRUE(file.read(reinterpret_cast<char*>(&dos), sizeof dos));
  ASSERT_EQ(dos.e_magic, IMAGE_DOS_SIGNATURE);
  IMAGE_NT_HEADERS64 nt{};
  ASSERT_TRUE(file.seekg(dos.e_lfanew).read(reinterpret_cast<char*>(&nt), sizeof nt));
  ASSERT_EQ(nt.Signature, IMAGE_NT_SIGNATURE);
  EXPECT_EQ(nt.OptionalHeader.MajorOperatingSystemVersion, 6);
  EXPECT_EQ(nt.OptionalHeader.MinorOperatingSystemVersion, 2);
  EXPECT_EQ(nt.OptionalHeader.MajorSubsystemVersion, 6);
  EXPECT_EQ(nt.OptionalHeader.MinorSubsystemVersion, 2);
}

}  // namespace
}  // namespace castora
