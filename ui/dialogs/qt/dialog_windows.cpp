/*
 * Lays out the five dialogs and joins each window to its controller. Every constructor follows one
 * order: add the controls, set the callbacks, let OnInit fill the controls, then centre and show.
 * A click travels through onCommand to the controller, which answers through the window it was
 * given as its view. The About window also turns double clicks into the opening of another dialog.
 */
#include "ui/dialogs/qt/dialog_windows.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include "ui/dialogs/qt/left_modifier_keys.h"

namespace castora {

namespace {

// Every measure is a fraction of the size, so the mark scales. At 40 by 40 pixels the screen is 16
// by 12 at (12, 12), with its stand running down from y 24 to 28.
QPixmap AboutIcon(QSize size) {
  // Icon 107: the program's mark, a blue disc with a white screen and a cast wave.
  QPixmap pixmap(size);
  // A new pixmap holds undefined pixels, so the corners outside the disc must be cleared first.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(48, 97, 153));
  p.setPen(Qt::NoPen);
  p.drawEllipse(pixmap.rect().adjusted(1, 1, -1, -1));
  const int w = size.width(), h = size.height();
  p.setBrush(Qt::white);
  p.drawRect(w * 3 / 10, h * 3 / 10, w * 4 / 10, h * 3 / 10);
  p.setPen(QPen(Qt::white, qMax(1, w / 16)));
  p.drawLine(w / 2, h * 6 / 10, w / 2, h * 7 / 10);
  p.drawLine(w * 4 / 10, h * 7 / 10, w * 6 / 10, h * 7 / 10);
  return pixmap;
}

}  // namespace

// --- Settings (144) -------------------------------------------------------------------

SettingsDialogWindow::SettingsDialogWindow(std::function<void()> requestRebuild)
    : QtDialogWindow({"SETTINGS", 345, 181, ShellDialogFont()}), controller_(*this, std::move(requestRebuild)) {
  using namespace settings_dlg;
  AddGroup("Cross network segment", 7, 7, 331, 40);
  // Id 0 marks a fixed text: Place does not record it, so the controller cannot reach it by
  // number.
  AddLabel(0, "Query Server IP:", 15, 22, 62, 8);
  AddEdit(IDC_QUERY_SERVER_IP, 80, 20, 86, 12);
  AddLabel(0, "Port:", 180, 22, 20, 8);
  // Five digits still allow 99999; IsQueryServerPort checks the range when the fields are stored.
  AddDigitsEdit(IDC_QUERY_SERVER_PORT, 205, 20, 40, 12, static_cast<int>(kMaxPortChars));
  AddGroup("Connecting & Rev-Mirror automatically", 7, 52, 331, 55);
  AddCheckBox(IDC_AUTO_ENABLE, "Enable", 15, 64, 60, 10);
  AddLabel(0, "Connecting IP:", 15, 84, 60, 8);
  AddEdit(IDC_CONNECTING_IP, 80, 82, 86, 12);
  AddLabel(0, "Rev-Mirror IP:", 180, 84, 56, 8);
  AddEdit(IDC_REV_MIRROR_IP, 240, 82, 86, 12);
  AddGroup("Other", 7, 112, 331, 40);
  AddLabel(0, "TimeOut:", 15, 128, 36, 8);
  AddEdit(IDC_TIMEOUT, 55, 126, 30, 12);
  AddLabel(0, "Secs (0 means disable TimeOut)", 90, 128, 160, 8);
  AddButton(IDOK, "Exit", 151, 160, 50, 14, true);

  onCommand = [this](int command) { controller_.OnCommand(command); };
  onCheckClicked = [this](int id) {
    if (id == IDC_AUTO_ENABLE) controller_.OnEnableClicked();
  };
  // The destructor calls EnsureDestroyed while controller_ still exists. The base destructor would
  // be too late for this callback, since members of this class are gone by then.
  onDestroy = [this] { controller_.OnDestroy(); };
  // Must follow the Add calls: SetText and SetChecked do nothing for a number that has no control
  // yet.
  controller_.OnInit();
  CentreOnDesktop(this);
  Show();
}

// --- About (139) ----------------------------------------------------------------------

AboutDialogWindow::AboutDialogWindow(const std::string& receiverVersionText, int major, int minor, int build,
                                     Gestures gestures)
    : QtDialogWindow({"About us", 345, 181, ShellDialogFont()}), controller_(*this), gestures_(std::move(gestures)) {
  using namespace about_dlg;
  AddGroup("INFO", 7, 7, 331, 138);
  AddLabel(0, "Castora Version:", 90, 40, 80, 8);
  AddLabel(IDC_CASTORA_VERSION, "invalid", 175, 40, 100, 8);
  AddLabel(0, "Receiver Version:", 90, 62, 80, 8);
  AddLabel(IDC_RECEIVER_VERSION, "invalid", 175, 62, 100, 8);
  auto* icon = new QLabel(this);
  Place(icon, IDC_ICON, 165, 97, 20, 20);
  // Place has to come first, because it gives the label the pixel size the icon is drawn at.
  icon->setPixmap(AboutIcon(icon->size()));
  AddButton(IDOK, "Exit", 151, 152, 50, 14, true);

  onCommand = [this](int command) { controller_.OnCommand(command); };
  onDestroy = [this] { controller_.OnDestroy(); };
  controller_.OnInit(receiverVersionText, major, minor, build);
  CentreOnDesktop(this);
  Show();
}

// Right and bottom lie one past the last pixel: an icon 40 wide at x 500 gives 500 and 540. The
// constructor registers IDC_ICON, so the lookup finds it.
ClickArea AboutDialogWindow::IconRect() const {
  const QWidget* icon = Control(about_dlg::IDC_ICON);
  const QPoint topLeft = icon->mapToGlobal(QPoint(0, 0));
  return ClickArea{topLeft.x(), topLeft.y(), topLeft.x() + icon->width(), topLeft.y() + icon->height()};
}

void AboutDialogWindow::OnDoubleClick(ClickPoint click, LeftModifierKeys keys) {
  switch (ClassifyAboutDoubleClick(click, IconRect(), keys)) {
    case AboutGesture::kOpenDebug: {
      // The copy does not depend on gestures_, a member of the window that Destroy is about to
      // end. About is hidden before the next dialog opens.
      auto open = gestures_.openDebug;
      Destroy();
      if (open) open();
      break;
    }
    case AboutGesture::kOpenInfo: {
      auto open = gestures_.openInfo;
      Destroy();
      if (open) open();
      break;
    }
    case AboutGesture::kNone:
      break;
  }
}

void AboutDialogWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  // After Destroy the object lives on until its deferred deletion runs; clicks in that interval
  // are dropped.
  if (event->button() != Qt::LeftButton || IsDestroying()) return;
  // Screen coordinates, to match IconRect. The keys are read now, not taken from the event.
  const QPoint global = event->globalPosition().toPoint();
  OnDoubleClick(ClickPoint{global.x(), global.y()}, QueryLeftModifierKeys());
}

// --- Debug (137) ----------------------------------------------------------------------

DebugDialogWindow::DebugDialogWindow()
    : QtDialogWindow({"Debug", 345, 181, ShellDialogFont()}), controller_(*this) {
  struct Group {
    const char* name;
    int x;
  };
  const Group groups[] = {{"WndProc", 7}, {"Thread", 120}, {"API", 233}};
  for (const Group& g : groups) {
    AddGroup(g.name, g.x, 7, 105, 138);
    int row = 0;
    for (const DebugSwitchBox& box : DebugSwitchBoxes()) {
      // The row advances on a match only, so a column has no gaps: its third box sits at y 22 + 18
      // * 2 = 58. A box whose group is none of the three names is not shown.
      if (std::string(box.group) == g.name) AddCheckBox(box.controlId, box.label, g.x + 8, 22 + 18 * row++, 94, 10);
    }
  }
  AddButton(IDOK, "Exit", 151, 152, 50, 14, true);

  onCommand = [this](int command) { controller_.OnCommand(command); };
  onCheckClicked = [this](int id) { controller_.OnCheckClicked(id); };
  onDestroy = [this] { controller_.OnDestroy(); };
  controller_.OnInit();
  CentreOnDesktop(this);
  Show();
}

// --- Info (148) -----------------------------------------------------------------------

InfoDialogWindow::InfoDialogWindow(InfoSources sources)
    : QtDialogWindow({"Info", 310, 176, ShellDialogFont()}), controller_(*this, std::move(sources)) {
  using namespace info_dlg;
  AddGroup("Capture", 7, 7, 296, 45);
  AddLabel(0, "Frames Per Sec:", 15, 25, 70, 8);
  QWidget* fps = AddLabel(IDC_FRAMES_PER_SEC, "0", 90, 16, 90, 28);
  AddGroup("Encode", 7, 56, 296, 45);
  AddLabel(IDC_VIDEO_PATH, "HW", 15, 75, 62, 10);
  AddLabel(0, "BufCnt in Queue:", 80, 75, 70, 8);
  QWidget* queue = AddLabel(IDC_QUEUE_COUNT, "0", 155, 65, 90, 28);
  // The explicit hide keeps this label out of sight when the dialog, its parent, is shown.
  AddLabel(IDC_D3D11, "D3D11", 250, 75, 40, 8)->hide();
  AddGroup("Socket", 7, 105, 296, 45);
  AddLabel(0, "average time(ms):", 15, 125, 80, 8);
  AddLabel(IDC_AVERAGE_TIME, "0", 100, 125, 40, 8);
  AddButton(IDOK, "确定", 134, 158, 50, 14);

  // Face "微软雅黑" with a cell height of 42 pixels, or the nearest face this system has.
  QFont big;
  big.setFamilies({"微软雅黑", "Microsoft YaHei", "Noto Sans CJK SC", "DejaVu Sans"});
  big.setStyleHint(QFont::SansSerif);
  big.setPixelSize(34);
  fps->setFont(big);
  queue->setFont(big);

  onCommand = [this](int command) { controller_.OnCommand(command); };
  onTimer = [this](int id) { controller_.OnTimer(id); };
  // EnsureDestroyed stops the timers before it runs this, so no tick follows the controller's last
  // step.
  onDestroy = [this] { controller_.OnDestroy(); };
  controller_.OnInit();
  CentreOnDesktop(this);
  Show();
}

// --- Version Information (141) ------------------------------------------------------

VersionInfoDialogWindow::VersionInfoDialogWindow(const ReceiverVersions& versions)
    : QtDialogWindow({"Version Information", 204, 102, SongTiFont(14)}), controller_(*this) {
  using namespace version_dlg;
  const char* labels[] = {"System Ver:", "Receiver Ver:", "Config Ver:", "Manager Ver:", "Chipset :"};
  // Row i pairs a caption with control IDC_SYSTEM_VER + i, so the ids must stay consecutive and in
  // caption order. The last row, i = 4, is IDC_CHIPSET (1018) at y 78.
  for (int i = 0; i < 5; ++i) {
    AddLabel(0, labels[i], 10, 10 + 17 * i, 62, 12);
    AddLabel(IDC_SYSTEM_VER + i, "xxxxx", 75, 10 + 17 * i, 122, 12);
  }
  // This dialog has no buttons; the close box and Escape arrive here as IDCANCEL. Its controller
  // has no destruction step, so onDestroy stays empty.
  onCommand = [this](int command) { controller_.OnCommand(command); };
  controller_.OnInit(versions);
  CentreOnDesktop(this);
  Show();
}

// QDialog's own accept would hide the window without destroying it; as IDOK the request reaches
// the controller, which calls Destroy.
void VersionInfoDialogWindow::accept() { controller_.OnCommand(IDOK); }

}  // namespace castora
