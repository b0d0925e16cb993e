// The input dialog: layout, result of its two buttons, focus at show.
#include "ui/input.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "tests/ui/ui_test_env.h"
#include "ui_input.h"

namespace duduved {
namespace {

// The dialog has a fixed size, because its minimum and maximum sizes are equal, and it has neither
// a close nor a minimise button, so it can only be left through its two buttons or by keyboard.
TEST(InputFormTest, Layout) {
  TInputForm form;
  Ui::TInputForm* ui = form.Form();
  EXPECT_EQ("Input:", form.windowTitle());
  EXPECT_EQ(QSize(396, 113), form.size());
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_EQ(QPoint(32, 24), ui->Label1->pos());
  EXPECT_EQ("Label", ui->Label1->text());
  EXPECT_EQ(QRect(32, 40, 337, 21), ui->Edit1->geometry());
  EXPECT_EQ(QRect(88, 80, 75, 25), ui->BitBtn1->geometry());
  EXPECT_EQ(QRect(216, 80, 75, 25), ui->BitBtn2->geometry());
  EXPECT_EQ("O&k", ui->BitBtn1->text());
  EXPECT_EQ("&Avbryt", ui->BitBtn2->text());
  EXPECT_TRUE(ui->BitBtn1->isDefault());
  EXPECT_FALSE(ui->BitBtn1->icon().isNull());
  EXPECT_FALSE(ui->BitBtn2->icon().isNull());
  // TabChain walks the focus chain from BitBtn1 and keeps only enabled controls that take Tab
  // focus, so Label1 never appears. Tab goes from the two buttons round to the edit.
  EXPECT_EQ((std::vector<std::string>{"BitBtn1", "BitBtn2", "Edit1"}),
            uitest::TabChain(ui->BitBtn1));
}

// Each case shows a fresh dialog under exec(). The poller's action runs inside that modal loop,
// notes where the focus is, types "ord" and closes by one route. Return and Escape are sent to the
// edit, not the buttons, so Return giving Accepted goes through the dialog's default button, which
// Layout checks is BitBtn1.
TEST(InputFormTest, ButtonsGiveTheirResultsAndTheEditHasTheFocus) {
  const struct {
    const char* name;
    std::function<void(TInputForm&)> close;
    int result;
  } cases[] = {
      {"ok", [](TInputForm& f) { f.Form()->BitBtn1->click(); }, QDialog::Accepted},
      {"return", [](TInputForm& f) { QTest::keyClick(f.Form()->Edit1, Qt::Key_Return); },
       QDialog::Accepted},
      {"cancel", [](TInputForm& f) { f.Form()->BitBtn2->click(); }, QDialog::Rejected},
      {"escape", [](TInputForm& f) { QTest::keyClick(f.Form()->Edit1, Qt::Key_Escape); },
       QDialog::Rejected},
  };
  for (const auto& c : cases) {
    TInputForm form;
    form.Form()->Label1->setText("Skriv et ord:");
    bool focus_in_edit = false;
    uitest::ModalPoller poller([&](QWidget*) {
      // The focus is read before anything is typed, so the check sees where showing the dialog put
      // it.
      focus_in_edit = form.focusWidget() == form.Form()->Edit1;
      form.Form()->Edit1->setText("ord");
      c.close(form);
    });
    // The case name goes with a failure, because all four runs share this one loop.
    EXPECT_EQ(c.result, form.exec()) << c.name;
    EXPECT_TRUE(focus_in_edit) << c.name;
    EXPECT_EQ("ord", form.Form()->Edit1->text());
    // Label1 now holds a longer text than its designed "Label", yet its width still equals its
    // size hint, so the label follows its text.
    EXPECT_EQ(form.Form()->Label1->sizeHint().width(), form.Form()->Label1->width());
  }
}

}  // namespace
}  // namespace duduved
