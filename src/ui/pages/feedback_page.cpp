#include "ui/pages/feedback_page.h"

CFeedbackDlg::CFeedbackDlg(MainContext& context, QWidget* parent) : QWidget(parent), context_(context) {}

void CFeedbackDlg::SetProducts(const std::vector<ProductRecord>&) {}
