#pragma once

#include <QDialog>
#include <QLabel>
#include <QString>
#include <memory>

#include "platform/Browser.h"

class QPushButton;

// The link of the About box: a double click opens the page, a single click does nothing.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void DoubleClicked();
protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// What the box needs of the main window: it disables itself while the box is up.
class IAboutHost {
public:
    virtual ~IAboutHost() = default;
    virtual void SetMainWindowEnabled(bool enabled) = 0;
};

// The maker's home page: the "homepage" setting of the client's settings file, with a default.
QString HomePageAddress();

// Cuts an open command down to its program: from the first "%" on away, a leading double quote
// away, from the next double quote on away, trailing blanks away.
QString CutOpenCommand(const QString& command);

// The program that opens files with this extension (no dot), or an empty text.
QString GetAssociatedProgram(const QString& extension, const TClassesRoot& root);

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(IAboutHost* host = nullptr, QWidget* parent = nullptr);
    ~TAboutForm() override;

    // Hands an address to the user's browser; never reports a failure.
    void OpenWebPage(const QString& address);

    // The lookups the opener uses; tests replace them.
    void SetClassesRoot(std::unique_ptr<TClassesRoot> root) { FClassesRoot = std::move(root); }
    void SetConversation(std::unique_ptr<TBrowserConversation> conversation)
    {
        FConversation = std::move(conversation);
    }

    void Button1Click();
    void Label1DblClick();

    QLabel* Image1 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    TLinkLabel* Label1 = nullptr;
    QPushButton* Button1 = nullptr;

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool TryConversation(const QString& service, const QString& program, const QString& openItem,
                         const QString& activateItem);

    IAboutHost* FHost;
    std::unique_ptr<TClassesRoot> FClassesRoot;
    std::unique_ptr<TBrowserConversation> FConversation;
};

extern TAboutForm* AboutForm;
