#pragma once
// A QApplication on the test run's X display for every test of the executable, event
// pumping with a deadline, and screenshots written into the build tree.
#include <QString>
#include <functional>
#include <string>

class QWidget;

namespace castora::testing {

// Processes events until pred() holds or timeoutMs passed; returns pred().
bool PumpUntil(const std::function<bool()>& pred, int timeoutMs);
void Pump(int ms);
// Saves the widget's picture as <build>/screenshots/<name>.png; returns the path.
std::string SaveScreenshot(QWidget* widget, const std::string& name);
// The modal box shown now (null when none).
QWidget* ActiveModal();

}  // namespace castora::testing
