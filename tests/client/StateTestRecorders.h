// Plain recorders standing in for the queue view and the site list in state and data-file tests.
#pragma once

#include "model/ClientState.h"
#include "work/LiveQueue.h"
#include "work/StatusLog.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <memory>

struct TQueueViewRecorder final : IQueueView {
    QList<QStringList> Rows;
    int Clears = 0;
    void ClearRows() override
    {
        ++Clears;
        Rows.clear();
    }
    void InsertRow(int index, const QStringList& columns) override { Rows.insert(index, columns); }
    void DeleteRow(int index) override { Rows.removeAt(index); }
    void ReplaceRow(int index, const QStringList& columns) override { Rows[index] = columns; }
};

struct TSiteListRecorder final : ISiteListView {
    QStringList Rows;
    int Clears = 0;
    void ClearRows() override
    {
        ++Clears;
        Rows.clear();
    }
    void AppendRow(const QString& label) override { Rows.append(label); }
};

// The lines the client writes itself, each with "status: " or "error: " before it.
struct TLogRecorder final : IStatusLines {
    QStringList Lines;
    void AppendStatusLine(const QString& text) override { Lines.append("status: " + text); }
    void AppendErrorLine(const QString& text) override { Lines.append("error: " + text); }
    QStringList Errors() const { return Lines.filter(QRegularExpression("^error: ")).replaceInStrings("error: ", ""); }
};

inline std::unique_ptr<TClientState> NewState() { return std::make_unique<TClientState>(); }

// Appends a site with a fresh identity and a matching store.
inline int AddSite(TClientState& st, const QString& label, const QString& host = QStringLiteral("127.0.0.1"))
{
    const int i = ++st.LastSiteIndex;
    st.FTPSites[i] = NewSiteRecord(st);
    st.FTPSites[i].Label = label;
    st.FTPSites[i].Host = host;
    st.QueueStores[i].Name = label;
    st.QueueStores[i].Count = 0;
    return i;
}

inline TQueueInfo FileEntry(const QString& name, int64_t size, const QString& process = QStringLiteral("Download"))
{
    TQueueInfo e;
    e.FileName = name;
    e.LocalPath = QStringLiteral("/home/u/");
    e.Size = size;
    e.Process = process;
    e.RemotePath = QStringLiteral("/pub/");
    e.Status = TQueueStatus::Ready;
    return e;
}

inline TQueueInfo FolderEntry(const QString& name)
{
    TQueueInfo e = FileEntry(name, -1, QStringLiteral("Upload"));
    e.IsFolder = true;
    return e;
}

inline void PushStore(TClientState& st, int d, const TQueueInfo& e)
{
    st.QueueStores[d].Items[st.QueueStores[d].Count++] = e;
}

// Where a live queue of a state or data-file test shows itself: its rows and panel 7, recorded.
struct TLiveQueueRecorder final : ILiveQueueView {
    TQueueViewRecorder Rows;
    QString Summary;
    bool RowsShown = true;   // false: a live queue with no rows to keep
    IQueueView* QueueRows() override { return RowsShown ? &Rows : nullptr; }
    void SetQueueSummary(const QString& text) override { Summary = text; }
};

// Appends an entry to the live queue; its identity.
inline uint64_t PushLive(TLiveQueue& live, const TQueueInfo& e) { return live.Insert(e, -1); }
