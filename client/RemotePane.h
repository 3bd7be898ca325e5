// The remote pane's rules without widgets: the sort keys of a listing, their splitting into
// RemoteEntries, the size texts and the file-type icon cache. RemotePane.cpp builds the pane's
// rows and commands on them.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ClientState.h"
#include "NetDateTime.h"

class QIcon;
class TIconImageList;
class TNetFTPListItems;

// The date as the pane shows it: the user's short date format, the date only. 0 is
// 30 December 1899.
QString RemoteDateText(TDateTime modified);

// "d" + name + "\ -1 " + date for a directory, "f" + name + "\ " + size + " " + date for anything
// else. The leading letter puts directories first; the backslash marks the end of the name.
QString RemoteSortKey(const QString& name, bool isDir, int64_t size, const QString& dateText);

// Sorts keys case-insensitively in the user locale's collation (equal keys keep their order).
void SortRemoteKeys(QStringList& keys);

// Splits a key back into an entry. Words are separated by runs of blanks: the name runs up to
// the first word that ends with "\" (so inner runs of blanks become one and leading blanks are
// lost), then come the size text and up to three date words. A size text that is no number
// leaves entry.Size as it was, as does a key without date words entry.Date.
void SplitRemoteSortKey(const QString& key, THostDirInfo& entry);

// a / b rounded to the nearest whole number, a half going to the even neighbour (b > 0).
int64_t DivideRoundHalfEven(int64_t a, int64_t b);

// The "Size" column: "File Folder" for a directory; up to 1024 the number alone; above it the
// size in KB, rounded half to even, + " KB".
QString RemoteSizeText(const THostDirInfo& entry);

// The image of a file row from the icon cache (IconExtensions / IconExtCount of the state).
// Only a name ending in a dot and three characters gets an image of its own type: the shell is
// asked once per such tail, with "." + tail (so "..txt" for ".txt"); every other name, and every
// new type once the 400 slots are full, shows image 1.
int RemoteIconIndex(TClientState& st, const QString& name, TIconImageList& images,
                    const std::function<QIcon(const QString&)>& shellIcon);

// One row as the pane shows it.
struct TRemoteRow {
    QString Name;
    QString SizeText;
    QString Date;
    int Image = 0;
};

// A listing name as text: UTF-8, or Windows-1252 where the bytes are no UTF-8.
QString RemoteNameText(const std::string& bytes);

// Steps of the refresh that need no widget and no server: the keys of the listing's entries
// ("." and ".." left out), sorted, at most 4001 of them, split into RemoteEntries with
// RemoteLastIndex, and the rows to show. sortedKeys receives the keys in order (HostSortList).
std::vector<TRemoteRow> BuildRemoteEntries(TClientState& st, const TNetFTPListItems* listing, TIconImageList& images,
                                           const std::function<QIcon(const QString&)>& shellIcon,
                                           QStringList* sortedKeys = nullptr);

// ---- the pane ------------------------------------------------------------------------------

class QComboBox;
class QDragMoveEvent;
class QDropEvent;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QAction;
class QToolButton;
class QWidget;
class TEnterDirForm;

// What the pane needs of the engine (NetFTP1). Each call blocks until the server has answered,
// pumping window events meanwhile, and raises the engine's exception on failure.
class IRemoteEngine {
public:
    virtual ~IRemoteEngine() = default;
    virtual bool Connected() = 0;
    virtual void ChangeDirectory(const std::string& path) = 0;
    virtual void ChangeToParentDirectory() = 0;
    virtual std::string QueryCurrentDirectory() = 0;
    // LIST with an empty specifier, details on; the raw lines go to lines.
    virtual void ListDirectory(std::vector<std::string>& lines) = 0;
    // The parsed form of the last listing (built on first read); may be null. Valid until the
    // next call of the engine.
    virtual TNetFTPListItems* ParsedListing() = 0;
    virtual void ClearParsedListing() = 0;
};

// The widgets of the pane and the controls the refresh switches (all owned by the window).
struct TRemotePaneWidgets {
    QTreeWidget* RemoteDirList = nullptr;
    QComboBox* RemoteDirCombo = nullptr;
    QPushButton* RemoteDirUpButton = nullptr;
    QToolButton* ToolButton6 = nullptr;    // Upload
    QToolButton* ToolButton7 = nullptr;    // Download
    QToolButton* ToolButton8 = nullptr;    // Transfer queue
    QToolButton* ToolButton15 = nullptr;   // Add to queue
    QAction* Download2 = nullptr;          // Transfer menu "&Download"
    QAction* Upload2 = nullptr;            // Transfer menu "&Upload"
    QListWidget* TmpListBox = nullptr;
    QListWidget* HostSortList = nullptr;
    // Status panel 0.
    std::function<void(const QString&)> SetStatusPanel0;
    // A plain message box.
    std::function<void(const QString&)> ShowMessage;
    // The name prompt and the main window's enabled state, for the pane's three openers.
    TEnterDirForm* EnterDir = nullptr;
    std::function<void(bool)> SetMainWindowEnabled;
};

class TRemotePane {
public:
    TRemotePane(TClientState& st, IRemoteEngine& engine, TRemotePaneWidgets widgets);
    ~TRemotePane();
    TRemotePane(const TRemotePane&) = delete;
    TRemotePane& operator=(const TRemotePane&) = delete;

    // Changes to directory when it is not empty (a failure goes to the caller), then lists the
    // server's current directory into the pane. Does nothing while another refresh waits.
    void RefreshRemoteDir(const QString& directory = QString());

    void RemoteDirListDblClick();   // raises what the refresh raises
    void RemoteDirUpButtonClick();  // passes every failure over
    void Refresh1Click();
    void Homedirectory1Click();     // raises what the refresh raises
    void RemoteDirComboClick(const QString& chosen);
    void RemoteDirListClick();
    void RemoteDirListKeyUp(int key);
    // The name prompt in edRemoteMakeDir, edRemoteRename (with a selected row) and
    // edRemoteChangeDir. GotoDirectory1Click raises what PWD raises, with the main window
    // enabled again and the prompt not shown.
    void MakeDir1Click();
    void Rename1Click();
    void GotoDirectory1Click();

    // The bytes a shown name has on the server: those of the last listing where the name came
    // from one (names that are no UTF-8 keep their bytes), else its UTF-8.
    std::string ServerName(const QString& shown) const;

    TIconImageList& Images() { return *FImages; }
    void SetEnterDir(TEnterDirForm* form) { FW.EnterDir = form; }

private:
    TClientState& FState;
    IRemoteEngine& FEngine;
    TRemotePaneWidgets FW;
    std::unique_ptr<TIconImageList> FImages;
    std::vector<std::pair<QString, std::string>> FRawNames;
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
    // A refresh is waiting for the server: the command connection carries one command at a
    // time, so the pane's commands that would start another one are refused meanwhile.
    bool FRefreshing = false;
};

// The drag rule of the remote list: a drag from the local list is taken, one from a list view
// (this list, the queue) refused, anything else the platform's default (taken).
enum class TDragSource { LocalList, ListView, Other };
bool RemoteListAcceptsDrag(TDragSource source);
