#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QWidget;

// A white message area over a grey button strip with a yes and a no button, at its design
// geometry. The title bar offers no buttons and Escape does not answer it: only the two buttons do.
// ShowCustomMessageDialog fills it in and sizes it to the message.
class TfrmCustomMessageDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmCustomMessageDialog(QWidget* owner);

    QLabel* imgIcon = nullptr;
    QLabel* lbMessage = nullptr;
    QWidget* pnBottom = nullptr;
    QPushButton* btnYes = nullptr;
    QPushButton* btnNo = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
