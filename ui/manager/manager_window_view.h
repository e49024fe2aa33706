#pragma once
// What the manager window's controller asks of its window beyond the common dialog
// operations (ui/dialogs/dialog_view.h): its title, a warning box and the Version
// Information dialog.
#include <string>

namespace castora {

class ManagerWindowShell {
 public:
  virtual ~ManagerWindowShell() = default;
  virtual void SetTitle(const std::string& title) = 0;
  // A modal warning box owned by the window; returns when the user closed it.
  virtual void ShowWarning(const std::string& text, const std::string& caption) = 0;
  // Opens the Version Information dialog unless it is open.
  virtual void OpenVersionInformation() = 0;
};

}  // namespace castora
