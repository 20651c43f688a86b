#pragma once
// The feedback page: a problem report about a vehicle function, sent to the maker's support,
// with the distributor's support contact beside the form.
#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

#include "ui/main_context.h"

class CSkinEdit;
class CSkinTextBox;
class CStaticEx;
class ClrButton;
class QComboBox;

class CFeedbackDlg : public QWidget {
  Q_OBJECT
 public:
  CFeedbackDlg(MainContext& context, QWidget* parent);

  // The account's tools after they were loaded (also in the context).
  virtual void SetProducts(const std::vector<ProductRecord>& products);

  // Selection change of the product list: the serial numbers of the chosen product and its
  // software from the service.
  void OnProductChanged();
  // The send button.
  void Send();

  // The controls, by their dialog identifiers: edits 1038 title, 1041 software version,
  // 1042 VIN, 1044 year, 1045 engine; lists 1090 product, 1092 serial number, 1091 software.
  CSkinEdit* Edit(int id) const;
  CSkinTextBox* Problem() const { return problem_; }  // 1047
  QComboBox* List(int id) const;
  ClrButton* SendButton() const { return send_; }
  // The three contact lines: telephone, e-mail, web site.
  QStringList ContactLines() const;
  int LastProduct() const { return lastProduct_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

  MainContext& context_;

 private:
  void Reset();

  // (product name, serial number) of every tool of the account.
  std::vector<std::pair<QString, QString>> tools_;
  int lastProduct_ = -1;
  CSkinEdit* title_;
  CSkinEdit* version_;
  CSkinEdit* vin_;
  CSkinEdit* year_;
  CSkinEdit* engine_;
  CSkinTextBox* problem_;
  QComboBox* product_;
  QComboBox* serial_;
  QComboBox* software_;
  ClrButton* send_;
  std::vector<CStaticEx*> contact_;
};
