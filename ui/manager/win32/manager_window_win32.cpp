/*
 * Runs the manager dialog on native controls. The constructor sets the callbacks and then creates
 * the hidden dialog; OnInitDialog prepares its list. Reports from the client's threads come in as
 * posted messages, which OnMessage turns into controller calls or a list refresh on the window's
 * thread, while list clicks arrive through WM_NOTIFY. A refresh reads the client's current rows
 * and puts the selection back by address.
 */
#include "ui/manager/win32/manager_window_win32.h"

#include <commctrl.h>

#include "platform/win/wide_text.h"
#include "platform/window_messages.h"

namespace castora::win {

using namespace manager_dlg;

namespace {

// The client's rows changed (posted from its threads; read on the window's thread).
constexpr UINT kRowsChangedMessage = WM_APP + 1;
constexpr int kAddressColumn = 0;
constexpr int kColumnCount = 3;
// Includes the terminating null, so at most 255 characters of a cell are read back; a longer text
// is cut.
constexpr size_t kCellChars = 256;

}  // namespace

ManagerWindowWin32::ManagerWindowWin32(VersionOpener openVersionInformation)
    : openVersionInformation_(std::move(openVersionInformation)),
      client_(std::make_unique<CommandHander>(this, this)),
      controller_(*this, *this, *client_) {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES};
  // Registers the list-view class. This must come before CreateFromTemplate, since a dialog whose
  // control class is unknown normally fails to open.
  InitCommonControlsEx(&controls);
  onCommand = [this](int command) { controller_.OnCommand(command); };
  onTimer = [this](int id) { controller_.OnTimer(id); };
  onDestroy = [this] { controller_.OnDestroy(); };
  // Called from this body and not from a base constructor, where OnInitDialog and OnMessage would
  // not yet resolve to this class.
  CreateFromTemplate(kTemplate);  // hidden until the receiver's information arrived
}

ManagerWindowWin32::~ManagerWindowWin32() { EnsureDestroyed(); }

void ManagerWindowWin32::Init(const std::string& passwordUtf8, const std::string& address) {
  controller_.Init(passwordUtf8, address);
}

HWND ManagerWindowWin32::List() const { return GetDlgItem(Handle(), IDC_DEVICE_LIST); }

void ManagerWindowWin32::OnInitDialog() {
  CentreOnDesktop(Handle());
  PrepareList();
  SetForegroundWindow(Handle());
}

void ManagerWindowWin32::PrepareList() {
  HWND list = List();
  // Report view that always shows its selection and does not wrap labels; no label editing.
  LONG_PTR style = GetWindowLongPtrW(list, GWL_STYLE);
  // The view type is a two-bit number, not a set of flags, so its old value is cleared first:
  // small icon (2) OR report (1) would give list view (3).
  style = (style & ~static_cast<LONG_PTR>(LVS_TYPEMASK | LVS_EDITLABELS)) | LVS_REPORT | LVS_SHOWSELALWAYS |
          LVS_NOLABELWRAP;
  SetWindowLongPtrW(list, GWL_STYLE, style);
  ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  ListView_DeleteAllItems(list);
  for (int c = 0; c < kColumnCount; ++c) {
    std::wstring title = Widen(ManagerUiString(kColumns[c].stringId));
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.pszText = title.data();
    column.cx = kColumns[c].width;
    column.iSubItem = c;
    ListView_InsertColumn(list, c, &column);
  }
}

bool ManagerWindowWin32::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR* result) {
  switch (message) {
    case WM_EVENT_MANAGER:
      if (!IsDestroying()) controller_.OnManagerEvent(static_cast<uintptr_t>(wparam), static_cast<intptr_t>(lparam));
      *result = TRUE;
      return true;
    case kRowsChangedMessage:
      if (!IsDestroying()) RefreshRows();
      *result = TRUE;
      return true;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lparam);
      if (header->idFrom != static_cast<UINT_PTR>(IDC_DEVICE_LIST) || IsDestroying()) return false;
      // Every code of the list passes through, including those RefreshRows causes by deleting and
      // inserting, so the controller has to pick out the clicks. The cast turns the unsigned code
      // negative: NM_CLICK arrives as -2.
      controller_.OnListNotify(static_cast<int>(header->code));
      *result = FALSE;
      return true;
    }
    default:
      return false;
  }
}

void ManagerWindowWin32::SetTitle(const std::string& title) { SetWindowTextW(Handle(), Widen(title).c_str()); }

void ManagerWindowWin32::ShowWarning(const std::string& text, const std::string& caption) {
  MessageBoxW(Handle(), Widen(text).c_str(), Widen(caption).c_str(), MB_OK | MB_ICONQUESTION);
}

void ManagerWindowWin32::OpenVersionInformation() {
  if (!openVersionInformation_) return;
  const ManagerVersions v = client_->GetVersions();
  openVersionInformation_(ReceiverVersions{v.system, v.receiver, v.configuration, v.administration, v.platform});
}

void ManagerWindowWin32::RowsChanged() { PostMessageW(Handle(), kRowsChangedMessage, 0, 0); }

void ManagerWindowWin32::Post(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (message == WM_EVENT_MANAGER) {
    PostMessageW(Handle(), message, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam));
  }
}

// The search starts at -1 so that row 0 is included, and the result is -1 when no row is selected.
int ManagerWindowWin32::FirstSelectedRow() const { return ListView_GetNextItem(List(), -1, LVNI_SELECTED); }

std::string ManagerWindowWin32::RowAddress(int row) const {
  wchar_t cell[kCellChars] = {};
  ListView_GetItemText(List(), row, kAddressColumn, cell, static_cast<int>(kCellChars));
  return Narrow(cell);
}

std::string ManagerWindowWin32::SelectedAddress() const {
  const int row = FirstSelectedRow();
  return row >= 0 ? RowAddress(row) : std::string();
}

void ManagerWindowWin32::RefreshRows() {
  HWND list = List();
  // Read before the rows are deleted, as the selection goes with them.
  const std::string selectedIp = SelectedAddress();
  const std::vector<ManagerDeviceRow> rows = client_->Rows();
  ListView_DeleteAllItems(list);
  for (size_t r = 0; r < rows.size(); ++r) {
    const ManagerDeviceRow& row = rows[r];
    const std::wstring cells[kColumnCount] = {Widen(row.ip), Widen(row.name), Widen(row.status_text)};
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = static_cast<int>(r);
    item.pszText = const_cast<wchar_t*>(cells[0].c_str());
    const int index = ListView_InsertItem(list, &item);
    // Column 0 was filled by the insertion; the other cells need the row to exist. They use the
    // index the control returned, since a sorted list may place the row elsewhere than at r.
    for (int c = 1; c < kColumnCount; ++c) {
      ListView_SetItemText(list, index, c, const_cast<wchar_t*>(cells[c].c_str()));
    }
    if (!selectedIp.empty() && row.ip == selectedIp) {
      ListView_SetItemState(list, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
  }
}

}  // namespace castora::win
