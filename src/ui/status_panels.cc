/*
 * A row of sunken text labels laid out left to right at fixed widths. SetPanelWidths rebuilds the
 * labels, and each resize places them again. SetPanelText both sets a label and emits
 * PanelTextSet, even when the text is unchanged.
 */
#include "ui/status_panels.h"

#include <QResizeEvent>

namespace duduved {
namespace {

constexpr int kPanelGap = 2;  // between two panels, as the classic status bar draws them

}  // namespace

StatusPanels::StatusPanels(QWidget* parent) : QWidget(parent) {}

void StatusPanels::SetPanelWidths(const std::vector<int>& widths) {
  // The old labels are children of this widget and are deleted here, so any QLabel pointer taken
  // from Panel() before this call dangles afterwards.
  for (QLabel* panel : panels_) delete panel;
  panels_.clear();
  widths_ = widths;
  for (size_t i = 0; i < widths_.size(); ++i) {
    auto* panel = new QLabel(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setIndent(2);
    panel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    panels_.push_back(panel);
  }
  PlacePanels();
}

void StatusPanels::SetPanelText(int index, const QString& text) {
  // Panel() uses at(), so an index out of range throws std::out_of_range and no signal is emitted.
  Panel(index)->setText(text);
  emit PanelTextSet(index, text);
}

void StatusPanels::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlacePanels();
}

void StatusPanels::PlacePanels() {
  int left = 0;
  for (size_t i = 0; i < panels_.size(); ++i) {
    // Each panel starts at the sum of the widths before it and is kPanelGap narrower. For example,
    // widths {150, 150, 50} give x = 0, 150 and 300 with widths 148, 148 and 48.
    panels_[i]->setGeometry(left, kPanelGap, widths_[i] - kPanelGap, height() - kPanelGap);
    left += widths_[i];
  }
}

}  // namespace duduved
