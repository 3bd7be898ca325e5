// The remote pane's rules without widgets and without I/O: the sort keys of a listing (its
// order), RemoteEntries from the parsed entries, the size texts, the file-type icon cache and the drag rule.
// RemotePane.h builds the pane's rows and commands on them.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "NetDateTime.h"
#include "model/ClientState.h"

class QIcon;
class TIconImageList;
class TNetFTPListItems;

// The date as the pane shows it: the user's short date format, the date only. 0 is
// 30 December 1899.
QString RemoteDateText(TDateTime modified);

// "d" + name + "\ -1 " + date for a directory, "f" + name + "\ " + size + " " + date for anything
// else. The leading letter puts directories first.
QString RemoteSortKey(const QString& name, bool isDir, int64_t size, const QString& dateText);

// Sorts keys case-insensitively in the user locale's collation (equal keys keep their order).
void SortRemoteKeys(QStringList& keys);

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

// One row as the pane shows it, with the name's bytes as the server listed them: the commands
// that act on the row send those, every blank included.
struct TRemoteRow {
    QString Name;
    std::string RawName;
    QString SizeText;
    QString Date;
    int Image = 0;
};

// A listing name as text: UTF-8, or Windows-1252 where the bytes are no UTF-8.
QString RemoteNameText(const std::string& bytes);

// Steps of the refresh that need no widget and no server: the keys of the listing's entries
// ("." and ".." left out), sorted, at most 4001 of them, split into RemoteEntries with
// RemoteLastIndex, and the rows to show. sortedKeys receives the keys in order (HostSortList).
// The entries are visited once (ForEachItem) and only the rows shown are read again: a large
// listing is never held as entries.
// Every field of RemoteEntries[r] and of its row comes from the parsed entry, the name in full
// beside its bytes: the keys give the order only (a name may hold "\ ", runs of blanks or a
// leading blank, which a key split back would lose or misread).
class TRemoteSortKeys;
std::vector<TRemoteRow> BuildRemoteEntries(TClientState& st, const TNetFTPListItems* listing, TIconImageList& images,
                                           const std::function<QIcon(const QString&)>& shellIcon,
                                           TRemoteSortKeys* sortedKeys = nullptr);

// The sort keys of a listing in order, held compactly: the texts of all keys in one buffer, an
// offset and an order number per key, so a listing of a million entries costs one text per
// key and no string object per key.
class TRemoteSortKeys {
public:
    qsizetype size() const { return static_cast<qsizetype>(FOrder.size()); }
    bool isEmpty() const { return FOrder.empty(); }
    // The i-th key in sorted order.
    QStringView at(qsizetype i) const { return Key(FOrder[static_cast<size_t>(i)]); }
    QStringList ToList() const;

    // Building: keys are added in listing order, then sorted (stable, as SortRemoteKeys).
    void Add(const QString& key);
    void Sort();
    // The listing-order number of the i-th key in sorted order.
    uint32_t Added(qsizetype i) const { return FOrder[static_cast<size_t>(i)]; }

private:
    QStringView Key(uint32_t n) const
    {
        return QStringView(FText).mid(FStarts[n], static_cast<qsizetype>(FStarts[n + 1] - FStarts[n]));
    }

    QString FText;
    std::vector<uint32_t> FStarts{0};
    std::vector<uint32_t> FOrder;
};

// The drag rule of the remote list: a drag from the local list is taken, one from a list view
// (this list, the queue) refused, anything else the platform's default (taken).
enum class TDragSource { LocalList, ListView, Other };
bool RemoteListAcceptsDrag(TDragSource source);
