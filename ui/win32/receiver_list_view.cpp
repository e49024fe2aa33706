/*
 * Drives a list-view control purely by messages, with the control itself holding the row texts.
 * SetUp has to come first, since it stores the handle and creates the columns; until then SyncRows
 * does nothing and SelectedAddress is empty. Rows follow the order of the records, and the
 * selected address is read back from the first column, not from the records.
 */
#include "ui/win32/receiver_list_view.h"

#include <commctrl.h>

#include "platform/win/wide_text.h"
#include "ui/core/main_dialog_layout.h"
#include "ui/core/string_table.h"

namespace castora::win {
namespace {

constexpr COLORREF kListBackground = RGB(234, 234, 234);
constexpr COLORREF kListText = RGB(0, 0, 0);
constexpr int kAddressColumn = 0;
constexpr int kTextChars = 256;

void SetCell(HWND list, int row, int column, const std::wstring& text) {
  LVITEMW item{};
  item.iSubItem = column;
  // The structure's text pointer is not const because reading messages share it; setting a text
  // does not write through it.
  item.pszText = const_cast<wchar_t*>(text.c_str());
  SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

}  // namespace

void ReceiverListView::SetUp(HWND list, int width) {
  list_ = list;
  LONG_PTR style = GetWindowLongPtrW(list, GWL_STYLE);
  // The view type is a number in the low bits, not a set of flags, so it is cleared before
  // LVS_REPORT goes in. Adding LVS_REPORT (1) to LVS_LIST (3), for example, would leave the list
  // view in place.
  style = (style & ~(LVS_TYPEMASK | LVS_EDITLABELS)) | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_NOLABELWRAP;
  SetWindowLongPtrW(list, GWL_STYLE, style);
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  const int headers[3] = {ids::IDS_DEV_IP, ids::IDS_DEV_NAME, ids::IDS_DEV_VER};
  const auto widths = ListColumnWidths(width);
  for (int i = 0; i < 3; ++i) {
    std::wstring header = Widen(LoadUiString(headers[i]));
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.cx = widths[static_cast<size_t>(i)];
    column.pszText = header.data();
    column.iSubItem = i;
    SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
  }
  SendMessageW(list, LVM_SETBKCOLOR, 0, kListBackground);
  SendMessageW(list, LVM_SETTEXTBKCOLOR, 0, kListBackground);
  SendMessageW(list, LVM_SETTEXTCOLOR, 0, kListText);
}

// Too many rows clear the whole control, and the loop then refills it from row 0; otherwise it
// starts at the first missing row. With 3 rows and 2 records both are inserted anew, while with 2
// rows and 3 records only row 2 is added.
void ReceiverListView::SyncRows(const std::vector<ReceiverRecord>& records) {
  if (!list_) return;
  const int count = static_cast<int>(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0));
  if (count > static_cast<int>(records.size())) SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0);
  for (int row = static_cast<int>(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0));
       row < static_cast<int>(records.size()); ++row) {
    const ReceiverRecord& r = records[static_cast<size_t>(row)];
    std::wstring address = Widen(r.IpText());
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.pszText = address.data();
    // Inserting sets the first column only; the row must exist before SetCell can fill the other
    // two.
    SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    // Names and versions arrive as UTF-8; invalid sequences show as replacement characters.
    SetCell(list_, row, 1, Widen(r.NameText()));
    SetCell(list_, row, 2, Widen(r.VersionText()));
  }
}

std::string ReceiverListView::SelectedAddress() const {
  if (!list_) return {};
  // Starting at -1 includes row 0 in the search, and -1 is also the answer when nothing is
  // selected.
  const int row = static_cast<int>(SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  if (row < 0) return {};
  wchar_t text[kTextChars] = {};
  LVITEMW item{};
  item.iSubItem = kAddressColumn;
  item.pszText = text;
  item.cchTextMax = kTextChars;
  SendMessageW(list_, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return Narrow(text);
}

}  // namespace castora::win
