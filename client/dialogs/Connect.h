// The site list dialog ("Connect to FTP Site"): keeps the site table. Every change of a field is
// written into the current site at once (there is no OK or Cancel for edits); sites are added,
// deleted and connected to here, and the list is sorted by label when the dialog closes.
//
// The dialog owns no data: it edits FTPSites, QueueStores, LastSiteIndex and SelectedSite of the
// client state. What it needs of the main window (starting a connection run, the live queue,
// the window's enabled state, message boxes) goes through IConnectHost.
#pragma once

#include <QDialog>
#include <QString>

#include <vector>

#include "model/ClientState.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class TLiveQueue;

class IConnectHost {
public:
    virtual ~IConnectHost() = default;
    // The shared set-up of a connection run for FTPSites[SelectedSite]; a connection still open
    // is ended first, as DisConnect ends it.
    virtual void StartConnectAttempts() = 0;
    // The live queue: made from the chosen site's store at Connect, kept into its owner's store
    // when the dialog opens, its summary shown when it closes.
    virtual TLiveQueue& LiveQueue() = 0;
    virtual void SetMainWindowEnabled(bool enabled) = 0;
    // A plain message box with OK.
    virtual void ShowMessage(const QString& text) = 0;
    // The default error report (the conversion error of the number fields).
    virtual void ShowErrorReport(const QString& text) = 0;
};

// "'<text>' is not a valid integer value".
QString NotAnIntegerText(const QString& text);
// The order of the sites after the close's sort: case-insensitive by label, stable for equal
// labels. Element i is the old position of the site that goes to position i.
std::vector<int> SortedSiteOrder(const TClientState& st);

class TConnectForm : public QDialog {
    Q_OBJECT
public:
    TConnectForm(TClientState& st, IConnectHost* host, QWidget* parent = nullptr);

    void SetHost(IConnectHost* host) { FHost = host; }
    // The rows of FTPList as the data-file reader fills them.
    ISiteListView* SiteRows() { return &FSiteRows; }

    // ---- handlers (public so the main window's commands and the tests can reach them) ----
    void FTPListClick();
    void FTPListDblClick();
    void Button1Click();   // &Connect
    void Button2Click();   // E&xit
    void Button3Click();   // &Add Site
    void Button4Click();   // &Delete Site
    void FormShow();
    void FormActivate();
    void FormClose();

    // ---- components (objectName = member name) ----
    QListWidget* FTPList = nullptr;
    QLineEdit* LabeledEdit1 = nullptr;
    QLineEdit* LabeledEdit2 = nullptr;
    QLineEdit* LabeledEdit3 = nullptr;
    QLineEdit* LabeledEdit4 = nullptr;
    QLineEdit* LabeledEdit5 = nullptr;
    QLineEdit* LabeledEdit6 = nullptr;
    QLineEdit* LabeledEdit7 = nullptr;
    QLineEdit* LabeledEdit8 = nullptr;
    QGroupBox* GroupBox1 = nullptr;   // FTP Site Connection Options
    QGroupBox* GroupBox2 = nullptr;   // FTP Site Login Type
    QGroupBox* GroupBox3 = nullptr;   // Transfer Mode
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QRadioButton* RadioButton3 = nullptr;
    QRadioButton* RadioButton4 = nullptr;
    QRadioButton* RadioButton5 = nullptr;
    QRadioButton* RadioButton6 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    class TSiteRows final : public ISiteListView {
    public:
        explicit TSiteRows(TConnectForm* form) : FForm(form) {}
        void ClearRows() override;
        void AppendRow(const QString& label) override;

    private:
        TConnectForm* FForm;
    };

    int SelectedRow() const;
    bool HasCurrentSite() const;
    void SelectRow(int row);
    void ShowSite(int index);
    void SetPasswordMasked(bool masked);
    void WriteText(QLineEdit* edit, const QString& text);
    void WriteNumber(QLineEdit* edit, const QString& text);
    void LoginTypeChosen(char16_t type);
    void TransferModeChosen(const QString& mode);
    void Connect();
    void Message(const QString& text);
    void ErrorReport(const QString& text);

    TClientState& FState;
    IConnectHost* FHost;
    TSiteRows FSiteRows{this};
    bool FFilling = false;           // the controls are being filled: nothing is written
    bool FActivationPending = false; // the first activation after a showing selects the site
    bool FClosing = false;
};

// The program's one site list dialog (created with the main window, never freed before it).
extern TConnectForm* ConnectForm;
