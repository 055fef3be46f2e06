// The file panels through zenity.
#include "platform/file_dialogs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "core/console.h"
#include "core/file_paths.h"
#include "core/rvalue.h"
#include "platform/file_panel.h"
#include "script/builtin_args.h"

// Asks the player for a path to open or save and returns it as a duplicated string, or null when
// nothing was chosen. Both public panel calls meet in RunPanel, which runs the dialog program
// through DialogRun or falls back to the in-window panel, then logs the outcome. Both routes parse
// the filter text the same way, one into a command-line pattern, the other into a list of allowed
// types. DialogRun holds one child process and the read end of its output pipe: Start sets them,
// Poll or Wait collects the text through Drain, and Finish or Stop gives them up.
const char* g_pFileDialogProgram = "zenity";

namespace {

bool Given(const char* text) { return text != nullptr && text[0] != '\0'; }

// Keeps empty pieces, so the result has at least one: "a||b" split at '|' gives "a", "" and "b".
// The filter parser relies on this to tell names from patterns by position, and the PATH search to
// see empty entries.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

// Runs the program with the arguments and returns what it printed, without the line
// end, when it ends with status 0.
std::optional<std::string> RunDialog(const std::vector<std::string>& arguments)
{
    DialogRun run;
    if (!run.Start(arguments)) return std::nullopt;
    std::string text;
    if (run.Wait(&text) != DialogRun::End::Ok) return std::nullopt;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // A run that ends with status 0 but prints nothing counts as no choice, so an empty path is
    // not passed on.
    if (text.empty()) return std::nullopt;
    return text;
}

// The in-window panel where there is no dialog program, starting from the folder and
// file name given; a filter (the empty text too) whose list has an entry gives the
// allowed file types.
std::optional<std::string> RunInWindow(FilePanelKind kind, const char* title, const char* folder, const char* fileName,
                                       const char* filter = nullptr)
{
    std::string start = Given(folder) ? std::string(folder) : std::string();
    // Adds a slash only where the folder lacks one: "/saves" and "/saves/" both give
    // "/saves/a.dat" for the file name "a.dat".
    if (!start.empty() && start.back() != '/') start += '/';
    if (Given(fileName)) start += fileName;
    std::optional<std::vector<std::string>> allowed;
    if (filter != nullptr) allowed = parseFilterString(filter);
    std::string chosen;
    // The list pointer looks into the local optional, which outlives the modal call. An absent or
    // empty list is passed as null, meaning no restriction.
    if (!FilePanel_Choose(kind, title, start, &chosen, allowed && !allowed->empty() ? &*allowed : nullptr))
        return std::nullopt;
    return chosen;
}

char* RunPanel(bool save, const char* filter, const char* fileName, const char* folder, const char* title)
{
    const std::optional<std::string> chosen =
        FileDialogProgramFound()
            ? RunDialog(FileDialogArguments(save, filter, fileName, folder, title))
            : RunInWindow(save ? FilePanelKind::Save : FilePanelKind::Open, title, folder, fileName, filter);
    dbg_csol->Output("%s return = %s\n", save ? "QFGetSaveFileName" : "QFGetOpenFileName",
                     chosen ? chosen->c_str() : "(null)");
    return chosen ? QFStrDup(chosen->c_str()) : nullptr;
}

}  // namespace

void parse_filter_string_helper(std::string patterns, std::vector<std::string>& list)
{
    // One pass from the left: what two removals bring together stays ("**.." keeps "*.").
    std::string kept;
    for (size_t at = 0; at < patterns.size();) {
        // On the last character compare sees only one character, which cannot equal "*.", so the
        // scan stays in range. "*.png;*.jpg" becomes "png;jpg", and "*.*" becomes "*".
        if (patterns.compare(at, 2, "*.") == 0) {
            at += 2;
        } else {
            kept += patterns[at++];
        }
    }
    patterns = kept;
    for (const std::string& piece : Split(patterns, ';')) {
        list.push_back(piece);
        dbg_csol->Output("filter extension=%s\n", piece.c_str());
    }
}

std::optional<std::vector<std::string>> parseFilterString(const char* filter)
{
    dbg_csol->Output("-------------------------------\nfilters - original %s\n", filter != nullptr ? filter : "(null)");
    // No text has no parts at all, where the empty text has one empty part.
    if (filter == nullptr) {
        dbg_csol->Output("WARNING: No file filters found '%s'\n", "(null)");
        return std::nullopt;
    }
    const std::vector<std::string> parts = Split(filter, '|');
    std::vector<std::string> list;
    // Without a '|' the text is a bare pattern, and the four spellings below return no list.
    // Otherwise patterns sit at the odd positions: "Images|*.png|Data|*.json" reads parts 1 and 3,
    // giving png and json. "All|*.*" also goes that way and gives a list holding "*".
    if (parts.size() == 1) {
        const std::string& p = parts[0];
        if (p == "*" || p == "*." || p == "*.*" || p == ".*") return std::nullopt;
        parse_filter_string_helper(p, list);
    } else {
        for (size_t i = 1; i < parts.size(); i += 2) parse_filter_string_helper(parts[i], list);
    }
    dbg_csol->Output("-------------------------------\n");
    return list;
}

std::vector<std::string> FileDialogArguments(bool save, const char* filter, const char* fileName, const char* folder,
                                             const char* title)
{
    std::vector<std::string> args = {"--file-selection"};
    if (save) args.insert(args.end(), {"--save", "--confirm-overwrite"});
    if (Given(title)) args.push_back(std::string("--title=") + title);
    // zenity starts in the folder of --filename and puts its last part in the name field.
    std::string start = Given(folder) ? std::string(folder) : std::string();
    if (!start.empty() && start.back() != '/') start += '/';
    if (Given(fileName)) start += fileName;
    if (!start.empty()) args.push_back("--filename=" + start);
    if (filter != nullptr) {
        const std::optional<std::vector<std::string>> extensions = parseFilterString(filter);
        std::string patterns;
        if (extensions) {
            for (const std::string& e : *extensions) {
                // An empty entry, as from "*.png;;*.jpg", would turn into the pattern "*.";
                // skipping it leaves "*.png *.jpg".
                if (e.empty()) continue;
                patterns += patterns.empty() ? "" : " ";
                patterns += e == "*" ? "*" : "*." + e;
            }
        }
        // A list with no usable entry leaves the panel unrestricted.
        if (!patterns.empty()) args.push_back("--file-filter=" + patterns);
    }
    return args;
}

char* QFGetOpenFileName(const char* filter, const char* fileName, const char* folder, const char* title)
{
    return RunPanel(false, filter, fileName, folder, title);
}

char* QFGetSaveFileName(const char* filter, const char* fileName, const char* folder, const char* title)
{
    return RunPanel(true, filter, fileName, folder, title);
}

bool FileDialogProgramFound()
{
    const std::string program = g_pFileDialogProgram;
    // execvp does not search PATH for a name with a slash in it, so neither does this check.
    if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    for (const std::string& folder : Split(path != nullptr ? path : "", ':')) {
        // An empty PATH entry stands for the current folder.
        const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + program;
        struct stat st {};
        // Folders can carry execute permission too; the regular-file test keeps one with the
        // program's name from passing.
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0) return true;
    }
    return false;
}

// ---------------------------------------------------------------- the program's runs

bool DialogRun::Start(const std::vector<std::string>& arguments)
{
    // One object holds a single child and pipe, so an earlier run is ended before they are
    // replaced.
    Stop();
    int out[2];
    if (pipe(out) != 0) return false;
    std::vector<std::string> owned = arguments;
    owned.insert(owned.begin(), g_pFileDialogProgram);
    std::vector<char*> argv;
    // argv points into the strings of owned, so owned must be complete before this loop and stay
    // unchanged until execvp.
    for (std::string& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        close(out[0]);
        close(out[1]);
        return false;
    }
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails. _exit leaves the stdio buffers copied from the parent
        // unflushed, and the non-zero status makes Finish report Cancelled.
        _exit(127);
    }
    // While the parent kept its own write end open, read could not report end of file, and the
    // blocking Drain in Finish would never return.
    close(out[1]);
    fcntl(out[0], F_SETFL, fcntl(out[0], F_GETFL) | O_NONBLOCK);
    m_pid = child;
    m_out = out[0];
    m_text.clear();
    return true;
}

void DialogRun::Drain()
{
    char block[4096];
    // Stops at end of file (0) or when the non-blocking read has nothing to give; an interrupted
    // read is tried again.
    for (ssize_t n; m_out >= 0 && (n = read(m_out, block, sizeof block)) != 0;) {
        if (n > 0) {
            m_text.append(block, size_t(n));
        } else if (errno != EINTR) {
            return;                               // nothing more yet
        }
    }
}

DialogRun::End DialogRun::Finish(int status, std::string* text)
{
    // The child is gone: what is left in the pipe is all it wrote.
    fcntl(m_out, F_SETFL, fcntl(m_out, F_GETFL) & ~O_NONBLOCK);
    Drain();
    close(m_out);
    m_out = -1;
    m_pid = -1;
    *text = std::move(m_text);
    m_text.clear();
    // A status of -1, passed in when waitpid failed, does not count as a normal exit, so it gives
    // Cancelled, as does a child ended by a signal.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? End::Ok : End::Cancelled;
}

DialogRun::End DialogRun::Poll(std::string* text)
{
    // Finish resets m_pid, so an ended run delivers its text once; a later call gets Cancelled and
    // leaves text untouched.
    if (m_pid < 0) return End::Cancelled;
    Drain();
    int status = 0;
    const pid_t ended = waitpid(m_pid, &status, WNOHANG);
    if (ended == 0 || (ended < 0 && errno == EINTR)) return End::Running;
    return Finish(ended == m_pid ? status : -1, text);
}

DialogRun::End DialogRun::Wait(std::string* text)
{
    if (m_pid < 0) return End::Cancelled;
    int status = 0;
    pid_t ended;
    do {
        // Draining on each pass matters: a child that has filled the pipe blocks in its write and
        // would never end if this only waited. The 10 ms sleep keeps the loop from spinning.
        Drain();
        ended = waitpid(m_pid, &status, WNOHANG);
        if (ended == 0) usleep(10000);
    } while (ended == 0 || (ended < 0 && errno == EINTR));
    return Finish(ended == m_pid ? status : -1, text);
}

void DialogRun::Stop()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        // Reaps the child so that no zombie stays behind. This blocks until the child has really
        // ended, and starts over when a signal interrupts it.
        while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {}
    }
    if (m_out >= 0) close(m_out);
    m_pid = m_out = -1;
    m_text.clear();
}
