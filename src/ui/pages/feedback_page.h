#pragma once
// The feedback page: a problem report about a vehicle function, sent to the maker's support.
#include <QWidget>

#include "ui/main_context.h"

class CFeedbackDlg : public QWidget {
  Q_OBJECT
 public:
  CFeedbackDlg(MainContext& context, QWidget* parent);

  // The account's tools after they were loaded (also in the context).
  virtual void SetProducts(const std::vector<ProductRecord>& products);

 protected:
  MainContext& context_;
};
