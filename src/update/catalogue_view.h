#pragma once
// What the catalogue needs of its view, the update page. The desktop page implements it over its
// controls; torvane-cli over its console output. An update run talks to its view through
// IRunView (run_view.h) instead.
#include <QString>

class ICatalogueView {
 public:
  virtual ~ICatalogueView() = default;

  virtual QString LoginName() const = 0;  // the main window's login name

  virtual void SetUpdateButtonEnabled(bool enabled) = 0;
  virtual void ShowStartCaption() = 0;  // start caption on the button, enabled, redrawn
  virtual void SetStatusText(const QString& text) = 0;
  virtual void SetDescription(const QString& text) = 0;
  virtual void FocusList() = 0;  // the update list takes the keyboard focus

  // The service accepted a change of the tool's vehicle software: the main window adds the
  // make to the tool's product entry and shows it.
  virtual void ProductSoftwareChanged(const QString& serialText, const QString& make) = 0;
};
