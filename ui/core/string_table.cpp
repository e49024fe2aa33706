/*
 * Looks up user-interface texts by number in a constant table that pairs each English text with
 * its Chinese one. The chosen language is one process-wide value: SetUiLanguage stores it and the
 * one-argument LoadUiString reads it at each call, while the two-argument form takes the language
 * from its caller. UiLanguageForLocale only picks a language and leaves the stored one as it is.
 */
#include "ui/core/string_table.h"

#include <atomic>

namespace castora {
namespace {

// A row left without its Chinese text would hold a null pointer, from which LoadUiString must not
// build a std::string.
struct Entry {
  int id;
  const char* english;
  const char* chinese;
};

// Texts exactly as users know them (spelling included).
constexpr Entry kTable[] = {
    {ids::IDS_DEV_IP, "DEV IP", "设备IP"},
    {ids::IDS_DEV_NAME, "DEV NAME", "设备名称"},
    {ids::IDS_DEV_VER, "DEV VER", "设备版本"},
    {ids::IDS_DISMIRROR, "DisMirror", "停止投屏"},
    {ids::IDS_MIRROR, "Mirror", "投屏"},
    {ids::IDS_CONNECT, "Connect", "连接"},
    {ids::IDS_DISCONNECT, "DisConnect", "断开"},
    {ids::IDS_INVALID, "InValid", "无效"},
    {ids::IDS_VERSION_LOWER, "The Receiver Verion is Lower", "接收端版本过低"},
    {ids::IDS_PLEASE_UPGRADE, "Please Upgrade it!", "请升级！"},
    {ids::IDS_INVALID_IP, "Invalid IP", "无效的IP"},
    {ids::IDS_NO_RESPONSE, "No response from this Device\xEF\xBC\x81", "该设备无响应！"},
    {ids::IDS_PASSWORD_RULE, "The maximum length is 10, and can only be numbers or alphabet",
     "最大长度为10，只能是数字或字母"},
    {ids::IDS_PASSWORD_INCORRECT, "Password incorrect!", "密码错误！"},
    {ids::IDS_CONNECT_TIMEOUT, "The receiver connecting Timeout!", "接收端连接超时！"},
    {ids::IDS_NO_DEVICE, "No Found Device,Please Check!", "未找到设备，请检查！"},
    {ids::IDS_IS_MIRRORING, "is mirroring!", "正在投屏！"},
    {ids::IDS_HAD_CONNECTED, "had connected\xEF\xBC\x81", "已连接！"},
    {ids::IDS_FAIL_TO_CONNECT, "fail to connect\xEF\xBC\x81", "连接失败！"},
    {ids::IDS_INVALID_PINCODE, "Invalid Pincode!", "无效的投屏码！"},
    {ids::IDS_TIMEOUT_CONNECTING, "Timeout for connecting", "连接超时"},
    {ids::IDS_INPUT_SEARCH_IP, "Please input the IP to search!", "请输入要搜索的IP！"},
    {ids::IDS_INPUT_MANAGER_PWD, "Please input Manager Password to login!", "请输入管理密码登录！"},
    {ids::IDS_INPUT_DEVICE_PWD, "Please input Device Password to mirror!", "请输入设备密码投屏！"},
    {ids::IDS_REV_MIRROR, "Rev-Mirror", "反向投屏"},
    {ids::IDS_IS_REV_MIRRORING, "is Rev-Mirroring!", "正在反向投屏！"},
    {ids::IDS_INPUT_PINCODE, "Please Input the PinCode:", "请输入投屏码："},
};

// Atomic, so one thread can set the language while another looks up a text.
std::atomic<UiLanguage> g_language{UiLanguage::English};

}  // namespace

void SetUiLanguage(UiLanguage language) { g_language.store(language); }
UiLanguage CurrentUiLanguage() { return g_language.load(); }

UiLanguage UiLanguageForLocale(const std::string& localeName) {
  // Searching backwards from position 0 can match only at the start: zh_CN passes, en_zh does not.
  return localeName.rfind("zh", 0) == 0 ? UiLanguage::SimplifiedChinese : UiLanguage::English;
}

std::string LoadUiString(int id, UiLanguage language) {
  // The first match wins, so a repeated number would hide the later row.
  for (const Entry& e : kTable) {
    if (e.id == id) return language == UiLanguage::SimplifiedChinese ? e.chinese : e.english;
  }
  return {};
}

// Texts already handed out are copies and do not change with a later SetUiLanguage.
std::string LoadUiString(int id) { return LoadUiString(id, CurrentUiLanguage()); }

}  // namespace castora
