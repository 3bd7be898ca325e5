// netftp-drive: runs TNetFTP operations read from standard input, one per line, fields separated
// by a TAB, and prints one line per operation: "ok" plus the result, or
// "error <ExceptionClass> <message>" (CR and LF in messages written as \r and \n).
//
// Options: --log (status reports and the command connection's traffic on standard error, the
// PASS argument masked), --passive, --recv-buf N, --send-buf N.
//
// Operations: connect HOST PORT USER PASS | pwd | cwd PATH | cdup | mkd NAME | rmd NAME |
// dele NAME | rename OLD NEW | size NAME | allo N | resume-probe | raw TEXT | type A|I | syst |
// get REMOTE LOCAL [overwrite] [resume] | put LOCAL REMOTE [append] | stou LOCAL |
// abort-after N | list [SPEC] | nlst [SPEC] | disconnect | quit
// A transfer prints "ok <bytes> <status texts joined by |>".
// list prints "ok N", then one line per parsed entry, fields separated by a TAB: kind (dir, file,
// link), size, modified (yyyy-mm-dd hh:mm:ss.zzz), owner, group, rights, name, link target.
// nlst prints "ok N", then the N raw lines.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "NetFTP.h"
#include "NetFTPList.h"

namespace {

// Only CR and LF are rewritten, so each output line stays one physical line; backslashes pass
// unchanged, so a literal "\r" and an escaped CR print alike.
std::string escape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// Empty fields are kept and the result is never empty: "a\t\tb" gives "a", "", "b", and a line
// without a TAB gives one field, so f[0] is always there.
std::vector<std::string> splitTabs(const std::string& line)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            break;
        start = tab + 1;
    }
    return out;
}

// A path that cannot be stat'ed counts as 0 bytes, so a get into a missing local file measures
// from zero.
std::int64_t fileSize(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
}

// The log must never carry a password.
std::string maskSecrets(const std::string& block)
{
    // A prefix test at position 0; the whole block becomes "PASS ***\r\n", so anything sent after
    // PASS in the same block is dropped from the log too.
    if (block.rfind("PASS ", 0) == 0)
        return "PASS ***\r\n";
    return block;
}

struct UsageError {
    std::string message;
};

// n counts arguments after the operation name, hence n + 1 fields: "cwd" alone fails need(f, 1)
// with "cwd needs 1 argument(s)". Extra fields are ignored.
void need(const std::vector<std::string>& f, std::size_t n)
{
    if (f.size() < n + 1)
        throw UsageError {f[0] + " needs " + std::to_string(n) + " argument(s)"};
}

// Flags are matched by exact word from index `from` on, in any order; unknown words are ignored
// rather than refused.
bool hasFlag(const std::vector<std::string>& f, std::size_t from, const std::string& flag)
{
    for (std::size_t i = from; i < f.size(); ++i) {
        if (f[i] == flag)
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    bool log = false;
    TNetFTP ftp;
    // Defaults set before the options are read, so --recv-buf and --send-buf override them; a
    // non-numeric value goes through atoi as 0.
    ftp.RecvBufferSize = 4096;
    ftp.SendBufferSize = 2048;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--log")
            log = true;
        else if (a == "--passive")
            ftp.Passive = true;
        else if (a == "--recv-buf" && i + 1 < argc)
            ftp.RecvBufferSize = std::atoi(argv[++i]);
        else if (a == "--send-buf" && i + 1 < argc)
            ftp.SendBufferSize = std::atoi(argv[++i]);
        else {
            // Any unknown option, or a buffer option given as the last argument without its value,
            // ends the run with exit code 2 before any operation is read.
            std::cerr << "usage: netftp-drive [--log] [--passive] [--recv-buf N] [--send-buf N] < script\n";
            return 2;
        }
    }

    std::vector<std::string> statuses;
    // Only statuses at or after stTransferStarting in the enum's order are kept, and they are
    // cleared at the start of every operation, so a transfer's result line carries its own
    // statuses alone.
    ftp.OnStatus = [&](TNetComponent*, TNetStatus st, const std::string& text) {
        if (st >= stTransferStarting)
            statuses.push_back(text);
        if (log)
            std::cerr << "status " << static_cast<int>(st) << " " << text << "\n";
    };
    if (log) {
        auto intercept = std::make_shared<TNetLogEvent>();
        intercept->OnSent = [](const std::string& t) { std::cerr << "sent " << escape(maskSecrets(t)) << "\n"; };
        intercept->OnReceived = [](const std::string& t) { std::cerr << "recv " << escape(t) << "\n"; };
        ftp.Intercept = intercept;
    }
    std::int64_t abortAfter = -1;
    ftp.OnWork = [&](TNetComponent*, TWorkMode, std::int64_t count) {
        // One-shot: abortAfter is reset before AbortTransfer, so later work events of the same or
        // a later transfer do not abort again. If no transfer reaches the count, it stays armed
        // for the next one.
        if (abortAfter >= 0 && count >= abortAfter) {
            abortAfter = -1;
            ftp.AbortTransfer();
        }
    };

    std::string line;
    while (std::getline(std::cin, line)) {
        // Scripts with CRLF endings work the same as LF ones.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Blank lines and '#' comments print nothing, so each output line (or group, for list and
        // nlst) answers one operation.
        if (line.empty() || line[0] == '#')
            continue;
        const std::vector<std::string> f = splitTabs(line);
        const std::string& op = f[0];
        std::string result;
        try {
            statuses.clear();
            auto transferResult = [&](std::int64_t bytes) {
                std::string s = std::to_string(bytes) + " ";
                for (std::size_t i = 0; i < statuses.size(); ++i) {
                    if (i > 0)
                        s += '|';
                    s += statuses[i];
                }
                return s;
            };
            if (op == "connect") {
                need(f, 4);
                ftp.Host = f[1];
                ftp.Port = std::atoi(f[2].c_str());
                ftp.Username = f[3];
                ftp.Password = f[4];
                ftp.ConnectToServer(true, -1);
            } else if (op == "pwd") {
                result = ftp.QueryCurrentDirectory();
            } else if (op == "cwd") {
                need(f, 1);
                ftp.ChangeDirectory(f[1]);
            } else if (op == "cdup") {
                ftp.ChangeToParentDirectory();
            } else if (op == "mkd") {
                need(f, 1);
                ftp.MakeDirectory(f[1]);
            } else if (op == "rmd") {
                need(f, 1);
                ftp.RemoveRemoteDirectory(f[1]);
            } else if (op == "dele") {
                need(f, 1);
                ftp.DeleteRemoteFile(f[1]);
            } else if (op == "rename") {
                need(f, 2);
                ftp.RenameEntry(f[1], f[2]);
            } else if (op == "size") {
                need(f, 1);
                result = std::to_string(ftp.QueryFileSize(f[1]));
            } else if (op == "allo") {
                need(f, 1);
                ftp.AllocateSpace(std::strtoll(f[1].c_str(), nullptr, 10));
            } else if (op == "resume-probe") {
                result = ftp.CheckResumeSupport() ? "true" : "false";
            } else if (op == "raw") {
                need(f, 1);
                result = std::to_string(ftp.SendCommandAnyReply(f[1]));
            } else if (op == "type") {
                need(f, 1);
                if (f[1] != "A" && f[1] != "I")
                    throw UsageError {"type takes A or I"};
                ftp.SetTransferType(f[1] == "A" ? ftASCII : ftBinary);
            } else if (op == "syst") {
                result = ftp.SystemType;
            } else if (op == "get") {
                need(f, 2);
                const std::int64_t before = fileSize(f[2]);
                ftp.DownloadToFile(f[1], f[2], hasFlag(f, 3, "overwrite"), hasFlag(f, 3, "resume"));
                const std::int64_t after = fileSize(f[2]);
                // With resume, the count is how much the local file grew: a 400-byte partial file
                // finished to 1000 bytes prints 600. Without it, the count is the file's final
                // size.
                result = transferResult(hasFlag(f, 3, "resume") ? after - before : after);
            } else if (op == "put") {
                need(f, 2);
                ftp.UploadFromFile(f[1], f[2], hasFlag(f, 3, "append"));
                // The count is the local file's size, not a count of bytes the engine reports as
                // sent.
                result = transferResult(fileSize(f[1]));
            } else if (op == "stou") {
                need(f, 1);
                // An empty remote name is passed for stou.
                ftp.UploadFromFile(f[1], "", false);
                result = transferResult(fileSize(f[1]));
            } else if (op == "abort-after") {
                need(f, 1);
                abortAfter = std::strtoll(f[1].c_str(), nullptr, 10);
            } else if (op == "list" || op == "nlst") {
                const bool details = op == "list";
                // The optional second field is passed as the listing's spec; without one an empty
                // string goes.
                ftp.ListDirectory(nullptr, f.size() > 1 ? f[1] : std::string(), details);
                std::vector<std::string> out;
                if (details) {
                    const TNetFTPListItems& items = ftp.ParsedListing();
                    for (int i = 0; i < items.Count(); ++i) {
                        const TNetFTPListItem& it = items.ItemAt(i);
                        // Any kind other than directory or symlink prints as "file".
                        const char* kind = it.Kind == ikDirectory ? "dir" : it.Kind == ikSymLink ? "link" : "file";
                        std::string row(kind);
                        for (const std::string& field :
                             {std::to_string(it.EntrySize), FormatNetDateTime(it.Modified), it.Owner, it.Group,
                              it.OwnerRights + it.GroupRights + it.OtherRights, it.ItemName, it.LinkTarget})
                            row.append("\t").append(field);
                        out.push_back(std::move(row));
                    }
                } else {
                    out = ftp.ListingLines().ToVector();
                }
                std::cout << "ok " << out.size() << "\n";
                for (const std::string& l : out)
                    std::cout << escape(l) << "\n";
                std::cout << std::flush;
                // The listing prints its own "ok N" and rows, so it skips the shared "ok" line
                // below.
                continue;
            } else if (op == "disconnect") {
                ftp.Disconnect();
            } else if (op == "quit") {
                // Only quit prints a final "ok"; end of input leaves the loop silently and also
                // exits 0.
                std::cout << "ok" << std::endl;
                return 0;
            } else {
                throw UsageError {"unknown operation " + op};
            }
            std::cout << "ok";
            // Operations with no result (cwd, mkd, disconnect ...) print a bare "ok".
            if (!result.empty())
                std::cout << ' ' << escape(result);
            std::cout << std::endl;
        } catch (const UsageError& e) {
            // UsageError is a plain struct, so it needs its own handler; it reports argument
            // mistakes as "error Usage" without touching the connection.
            std::cout << "error Usage " << escape(e.message) << std::endl;
        } catch (const ENetException& e) {
            // This handler comes before the std::exception one, so a network error prints its own
            // class name.
            std::cout << "error " << e.ClassName() << " " << escape(e.what()) << std::endl;
        } catch (const std::exception& e) {
            std::cout << "error std::exception " << escape(e.what()) << std::endl;
        }
    }
    return 0;
}
