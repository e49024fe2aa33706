#pragma once
// The user-interface string table: texts by number, in English and in Simplified
// Chinese with the same numbers. The language follows the user-interface language
// (chosen once by the front end); code asks only for a number.
#include <string>

namespace castora {

namespace ids {
constexpr int IDS_DEV_IP = 104;
constexpr int IDS_DEV_NAME = 105;
constexpr int IDS_DEV_VER = 106;
constexpr int IDS_DISMIRROR = 107;
constexpr int IDS_MIRROR = 108;
constexpr int IDS_CONNECT = 110;
constexpr int IDS_DISCONNECT = 111;
constexpr int IDS_INVALID = 112;
constexpr int IDS_VERSION_LOWER = 113;
constexpr int IDS_PLEASE_UPGRADE = 114;
constexpr int IDS_INVALID_IP = 117;
constexpr int IDS_NO_RESPONSE = 118;
constexpr int IDS_PASSWORD_RULE = 119;
constexpr int IDS_PASSWORD_INCORRECT = 120;
constexpr int IDS_CONNECT_TIMEOUT = 121;
constexpr int IDS_NO_DEVICE = 122;
constexpr int IDS_IS_MIRRORING = 123;
constexpr int IDS_HAD_CONNECTED = 124;
constexpr int IDS_FAIL_TO_CONNECT = 127;
constexpr int IDS_INVALID_PINCODE = 128;
constexpr int IDS_TIMEOUT_CONNECTING = 129;
constexpr int IDS_INPUT_SEARCH_IP = 131;
constexpr int IDS_INPUT_MANAGER_PWD = 132;
constexpr int IDS_INPUT_DEVICE_PWD = 133;
constexpr int IDS_REV_MIRROR = 134;
constexpr int IDS_IS_REV_MIRRORING = 135;
constexpr int IDS_INPUT_PINCODE = 136;
}  // namespace ids

enum class UiLanguage { English, SimplifiedChinese };

// Chooses the table (English until set). The Qt front end sets it from the system locale.
void SetUiLanguage(UiLanguage language);
UiLanguage CurrentUiLanguage();
// Picks the table for a locale name such as "zh_CN.UTF-8" or "en_US" (Chinese for "zh*").
UiLanguage UiLanguageForLocale(const std::string& localeName);

// The text of a number in the current language (UTF-8); empty for an unknown number.
std::string LoadUiString(int id);
std::string LoadUiString(int id, UiLanguage language);

}  // namespace castora
