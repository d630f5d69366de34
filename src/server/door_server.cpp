/*
 * Takes one caller from a fresh connection to the end of a door's run, for an rlogin line and for
 * a web page's WebSocket. With a server configuration, both paths check the peer's address, test
 * the template and the door's configuration, decide who is calling, take a node, write its files
 * and only then start the platform. CallFacts gathers what has been learnt so far, so a log line
 * written early shows less than a late one. The handle TakeNode returns keeps the node taken, and
 * the ways out after it must unlock it.
 */
#include "server/door_server.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "pc/rounding.h"
#include "platform/runtime_failure.h"
#include "server/server_config.h"
#include "server/web_token.h"

namespace server {

namespace {

using platform::Files;
using platform::LoginWait;
using platform::Options;
using platform::ServerHost;
using platform::ServerSystem;
using platform::WebServerHost;
using platform::WebWait;

// What a refused caller reads: one plain line, then the connection closes;
// the line starts with the door's name.
constexpr const char* kRefusedAddress = "calls from your address are not taken here.";
// One text for both cases, so the caller cannot tell an unknown BBS from a wrong password; the
// call log says which it was.
constexpr const char* kRefusedBbs = "your BBS is not known here, or its password is wrong.";
// The 25 is written out here and has to follow kCallerNameMax when that changes.
constexpr const char* kRefusedName =
    "that name cannot be used here (at most 25 characters, no control characters).";
constexpr const char* kBusy = "every node is busy, please call again later.";
// For trouble on the server's own side. The caller gets no detail; that goes to the call log or
// the sysop's note.
constexpr const char* kOutOfOrder = "the door server cannot take calls just now.";

// Also sent when a token arrives and no secret is set to check it with.
constexpr const char* kRefusedToken =
    "this call's ticket is not valid (too old, or altered): open the door again from your BBS's page.";
constexpr const char* kNoToken = "calls are taken here only from your BBS's web page.";
constexpr const char* kGuestPrompt = "Your name, please: ";

constexpr int kPlainLoginSeconds = 5;  // --line rlogin without a server's file
constexpr int kGuestSeconds = 60;      // for a guest to type a name

// Changes a to z only, whatever the locale, so the bytes of accented letters in a path stay as
// they are.
std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The program's name as a caller reads it, its first letter a capital.
std::string Title(const std::string& program) {
  std::string t = program;
  if (!t.empty() && t[0] >= 'a' && t[0] <= 'z') t[0] = static_cast<char>(t[0] - 'a' + 'A');
  return t;
}

// Split at each LF, as getline does: a last line without one counts, no
// empty line follows the last LF.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    // Without another LF, find gives npos and min makes it the text's size; start then lands one
    // past the end and the loop stops.
    size_t end = std::min(text.find('\n', start), text.size());
    std::string l = text.substr(start, end - start);
    // Takes off one CR, so files with CR LF and with LF alone give the same lines.
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
    start = end + 1;
  }
  return lines;
}

// Seconds in whole minutes, half away from zero as lround has it (which
// alone would bring in libm).
long RoundedMinutes(double seconds) {
  double m = seconds / 60, whole = pc::Trunc(m);
  // For 90 seconds m is 1.5 and whole is 1, so the difference of 0.5 makes it 2; 89 seconds stay
  // at 1. The second test does the same below zero.
  if ((m - whole >= 0.5) || (whole - m >= 0.5)) whole += m < 0 ? -1 : 1;
  return static_cast<long>(whole);
}

// Turns a RuntimeFailure into false and a reason, the way the other steps here report. *text keeps
// its old value when the read fails.
bool Read(Files& files, const std::string& path, std::string* text, std::string* why) {
  try {
    *text = platform::ReadAll(files, path);
    return true;
  } catch (const platform::RuntimeFailure& f) {
    *why = f.detail;
    return false;
  }
}

// What is known of a connection, for its line in the call log. Every part
// of it is checked before it gets here: the password never does.
struct CallFacts {
  // An empty string means not known yet, and Text() then leaves the part out, except for the peer.
  std::string peer, tag, caller, terminal;
  std::string web;  // a web caller's way in: "token", "guest"; "" for the page's requests
  bool webLine = false;
  int node = 0;

  // The order of the parts is fixed. An rlogin caller of BBS ABC refused before a node was taken
  // gives peer= and bbs="ABC", then the terminal, with no node or caller.
  std::string Text() const {
    std::string s = "peer=" + LogQuoted(peer.empty() ? std::string("unknown") : peer);
    if (webLine) s += " web=" + LogQuoted(web.empty() ? std::string("page") : web);
    if (!tag.empty()) s += " bbs=" + LogQuoted(tag);
    if (node > 0) s += " node=" + std::to_string(node);
    if (!caller.empty()) s += " caller=" + LogQuoted(caller);
    if (!terminal.empty()) s += " terminal=" + LogQuoted(terminal);
    return s;
  }
};

// One line for every connection, appended in one write so that doors
// ending together never mix their lines; the sysop's note gets it too.
class CallLog {
 public:
  CallLog(ServerSystem& host, std::string program, std::string path)
      : host_(host), program_(std::move(program)), path_(std::move(path)) {}

  void Write(const CallFacts& facts, const std::string& outcome) {
    // The outcome is escaped but not quoted: it is the free text at the end of the line, and may
    // hold words that came from the caller.
    std::string line = host_.Time().Local().Stamp() + " " + facts.Text() + " " + LogText(outcome);
    // With no path, as on a plain rlogin line, the sysop's note is the only record.
    if (!path_.empty()) Append(line + "\n");
    host_.Note(program_ + ": " + line);
  }

 private:
  // Made readable by the owner's group alone when new; every line appended.
  void Append(const std::string& line) {
    Files& files = host_.Disk();
    Files::Handle h = -1;
    // A nonzero result is no error here: the append below still runs and reports what goes wrong.
    if (files.Create(path_, &h) == 0) {
      // The owner reads and writes, the group reads, others get nothing. Set before the first line
      // is written.
      files.SetMode(h, 0640);
      files.Close(h);
    }
    try {
      platform::AppendFile(files, path_, line);
    } catch (const platform::RuntimeFailure& f) {
      // A log that cannot be written is only noted; the call goes on.
      host_.Note(program_ + ": call log " + LogText(f.detail));
    }
  }

  ServerSystem& host_;
  std::string program_;
  std::string path_;
};

// What is read once for a call and then used by the later steps. Without a server configuration
// only node is filled in.
struct Server {
  ServerConfig config;
  std::string templateText;
  std::vector<std::string> doorConfig;  // the door's own configuration, by line
  kestrel::NodeConfig node;             // the door's declaration, its defaults filled in
};

// The door's own declaration, with the kit's defaults.
kestrel::NodeConfig NodeDeclaration(const kestrel::DoorProgram& door) {
  // A copy, as the door's own declaration is const and must stay as it was declared.
  kestrel::NodeConfig node = door.node;
  if (node.fileName.empty()) node.fileName = "NODE.CFG";
  // A door named "abc" reads ABC.CFG unless it names another file.
  if (node.doorConfig.empty()) node.doorConfig = UpperAscii(door.name) + ".CFG";
  // LoadFiles and PrepareNode call layout without testing it, so it has to be set here.
  if (!node.layout) node.layout = kestrel::StartDoorLayout(4);
  return node;
}

bool LoadConfig(ServerSystem& host, const Options& options, ServerConfig* config, std::string* why) {
  std::string path = host.HostPath(options.serverConfig);
  std::string text;
  if (!Read(host.Disk(), path, &text, why)) return false;
  if (!ParseServerConfig(text, config, why)) {
    *why = path + " " + *why;
    return false;
  }
  // It holds the calling BBSes' password hashes, which a local user could
  // take away and guess at: only the door's user may read it.
  Files::Info info;
  // 066 picks the read and write bits of group and others: mode 0644 leaves 044 and is turned
  // down, mode 0600 leaves 0 and passes.
  if (host.Disk().Stat(path, &info) == 0 && (info.mode & 066) != 0) {
    *why = path + ": group or others may read or write it, and it holds the BBSes' secrets; run: chmod 600 " + path;
    return false;
  }
  return true;
}

// The template and the door's configuration, both checked once: a mistake
// in either refuses every call.
bool LoadFiles(ServerSystem& host, Server* s, std::string* why) {
  std::string templatePath = host.HostPath(s->config.dropTemplate);
  if (!Read(host.Disk(), templatePath, &s->templateText, why)) return false;
  std::string filled;
  // A trial run with empty fields, its result thrown away: it finds an unknown @FIELD@ before a
  // node is taken for the caller.
  if (!FillTemplate(s->templateText, DropFields{}, &filled, why)) {
    *why = templatePath + ": " + *why;
    return false;
  }
  // The server's DOOR-CONFIG setting goes before the file name the door declares.
  std::string doorPath = host.HostPath(s->config.doorConfig.empty() ? s->node.doorConfig : s->config.doorConfig);
  std::string text;
  if (!Read(host.Disk(), doorPath, &text, why)) return false;
  s->doorConfig = Lines(text);
  std::vector<std::string> lines;
  // Another trial, with an empty call: only whether the layout accepts the door's configuration
  // counts. PrepareNode lays it out again with the real drop path.
  if (!s->node.layout(s->doorConfig, kestrel::ServedCall{}, &lines, why)) {
    *why = doorPath + ": " + *why;
    return false;
  }
  return true;
}

// Node 1 up, the first whose lock is free: its handle, held until the call
// ends or the process does. -1 with *why empty when every node is busy.
int TakeNode(ServerSystem& host, const std::string& base, int nodes, int* node, std::string* why) {
  Files& files = host.Disk();
  // Returns -1 itself, so that each error below can set the reason and leave in one statement.
  auto failed = [&](const std::string& path, int err) {
    *why = path + ": " + std::generic_category().message(err);
    return -1;
  };
  // EEXIST is the usual answer once the server has taken its first call, and no error.
  if (int err = files.MakeDirectory(base); err != 0 && err != EEXIST) return failed(base, err);
  for (int n = 1; n <= nodes; ++n) {
    std::string dir = base + "/" + std::to_string(n);
    if (int err = files.MakeDirectory(dir); err != 0 && err != EEXIST) return failed(dir, err);
    int handle = -1;
    // The lock decides whether a node is free, not the directory or the file in it, which both
    // stay behind after a call.
    int err = host.Lock(dir + "/node.lock", &handle);
    if (err == 0) {
      *node = n;
      return handle;
    }
    // EWOULDBLOCK means another call holds this node, so the next is tried. Any other error ends
    // the search, as it is a fault of the setup and not a busy node.
    if (err != EWOULDBLOCK) return failed(dir + "/node.lock", err);
  }
  // *why is left as it came, so it must be empty on entry for a busy server to be told from a
  // failed one.
  return -1;
}

// The node's drop file from the template, and the door's configuration for
// the call beside it, as the door lays it out.
// The call's terminal as the template gets it.
struct Terminal {
  std::string type;
  // 0 means that no speed is known; FillTemplate then writes 38400.
  int32_t speed = 0;
};

// The node's lock must be held, since this replaces files in the node's directory. Template and
// layout are both worked out before the first write, so a mistake in either leaves the files as
// they were.
bool PrepareNode(ServerSystem& host, const Server& s, const std::string& templateText,
                 const std::string& dropName, const Admission& a, const Terminal& terminal, int node,
                 const std::string& dir, std::string* configPath, std::string* why) {
  DropFields fields;
  fields.caller = a.caller;
  fields.bbsName = a.bbsName;
  fields.terminal = terminal.type;
  fields.node = node;
  fields.minutes = a.minutes;
  fields.speed = terminal.speed;
  fields.now = host.Time().Local();
  std::string drop;
  if (!FillTemplate(templateText, fields, &drop, why)) return false;
  std::string dropPath = dir + "/" + dropName;
  std::vector<std::string> lines;
  // The layout gets the drop file's full path, which is why that path is made up before the
  // configuration.
  if (!s.node.layout(s.doorConfig, kestrel::ServedCall{dropPath, a.bbsName}, &lines, why)) return false;
  std::string config;
  // Lines() took the line ends off; each line gets CR LF back, whatever the source file had.
  for (const std::string& l : lines) config += l + "\r\n";
  *configPath = dir + "/" + s.node.fileName;
  try {
    // If the second write fails, the first file is already new. The call is refused then, and the
    // next one on this node replaces both.
    platform::ReplaceFile(host.Disk(), dropPath, drop);
    platform::ReplaceFile(host.Disk(), *configPath, config);
  } catch (const platform::RuntimeFailure& f) {
    *why = f.detail;
    return false;
  }
  return true;
}

// Only Name lets the call go on; the other two end it and free the node.
enum class Asked { Name, TimedOut, HungUp };

// A guest's name, typed on the caller's screen: letters echoed, Backspace
// takes one back, Enter ends it; an escape sequence (a cursor key) is
// skipped whole. No more than a name may hold is taken.
Asked AskGuestName(WebServerHost& host, const std::string& title, std::string* name) {
  platform::SerialPort& line = host.Line();
  line.SendString("\r\n" + title + ": " + kGuestPrompt);
  // One limit for the whole prompt: typing does not extend it.
  const double deadline = host.Time().Now() + kGuestSeconds;
  std::string typed;
  int escape = 0;  // 1 after ESC, 2 inside a CSI or SS3 sequence
  for (;;) {
    while (line.DataWaiting()) {
      int b = line.ReadByte();
      if (escape == 2) {
        // The Up key sends ESC, [ and A: ESC sets 1, [ sets 2, and A (0x41) ends it. Digits and
        // semicolons lie below 0x40, so they keep the sequence open.
        if (b >= 0x40 && b <= 0x7e) escape = 0;
        continue;
      }
      if (escape == 1) {
        // Any other byte after ESC is dropped along with it, and typing goes on.
        escape = b == '[' || b == 'O' ? 2 : 0;
        continue;
      }
      if (b == 0x1b) {
        escape = 1;
      } else if (b == '\r') {
        std::string why;
        // A name that is turned down gets no answer: what was typed stays on the screen and in the
        // buffer, to be corrected and entered again.
        if (TypedCallerName(typed, name, &why)) {
          line.SendString("\r\n");
          line.Drain();
          return Asked::Name;
        }
      } else if (b == 0x08 || b == 0x7f) {
        // With nothing typed the key does nothing, otherwise it would rub out the prompt. The echo
        // steps back, prints a blank over the letter and steps back again.
        if (!typed.empty()) {
          typed.pop_back();
          line.SendString("\b \b");
        }
      } else if (b >= 0x20 && typed.size() < kCallerNameMax) {
        // Other control bytes match no branch and are ignored, so the LF after a CR does no harm.
        // Once the name is full, further letters are neither kept nor echoed.
        typed.push_back(static_cast<char>(b));
        line.SendString(std::string(1, static_cast<char>(b)));
      }
    }
    line.Drain();
    // Tested after the waiting bytes are read, so a name ended just before the caller hung up
    // still counts.
    if (line.CarrierLost()) return Asked::HungUp;
    if (host.Time().Now() >= deadline) return Asked::TimedOut;
    host.WaitForLine(deadline);
  }
}

}  // namespace

// Without a server configuration this only awaits the login and runs the door: no admission, no
// node, no log file.
int RunRloginCall(ServerHost& host, const Options& options, const kestrel::DoorProgram& door,
                  const DoorRun& run) {
  const bool serving = !options.serverConfig.empty();
  const std::string& program = options.program;
  auto refuse = [&](const char* why) { host.Refuse(Title(program) + ": " + why + "\r\n"); };

  Server server;
  server.node = NodeDeclaration(door);
  std::string why;
  // The log's path comes from this configuration, so when it fails only the sysop's note can tell.
  if (serving && !LoadConfig(host, options, &server.config, &why)) {
    host.Note(program + ": door server: " + LogText(why));
    return 1;
  }
  const ServerConfig& config = server.config;
  CallLog log(host, program, serving ? host.HostPath(config.callLog) : "");
  CallFacts facts;
  facts.peer = host.PeerAddress();
  // The peer first: a caller from elsewhere costs no more than this.
  if (serving && !config.PeerAllowed(facts.peer)) {
    log.Write(facts, facts.peer.empty() ? "refused: not a network connection, the peer is unknown"
                                        : "refused: the address is not allowed");
    refuse(kRefusedAddress);
    return 0;
  }
  // Done before the login is awaited, so a broken template or door configuration shows at once,
  // whoever calls.
  if (serving && !LoadFiles(host, &server, &why)) {
    host.Note(program + ": door server: " + LogText(why));
    return 1;
  }

  // CALLER-CHARSET in the server's file wins when it is given; otherwise the command line's choice
  // holds.
  const bool utf8 = serving && config.charsetGiven ? config.utf8Callers
                                                   : options.callerCharset == Options::Charset::Utf8;
  const int seconds = serving ? config.loginSeconds : kPlainLoginSeconds;
  const LoginWait wait = host.AwaitLogin(seconds, utf8, &why);
  pc::RloginFraming& framing = host.Framing();
  switch (wait) {
    case LoginWait::Complete: break;
    case LoginWait::Refused:
      // A reason from the host comes first; without one, the framing says what was wrong with the
      // login.
      log.Write(facts, why.empty() ? "login failed: " + framing.Why() : "failed: " + why);
      return 0;
    case LoginWait::TimedOut:
      log.Write(facts, "login failed: not complete within " + std::to_string(seconds) + " s");
      return 0;
    case LoginWait::HungUp: log.Write(facts, "login failed: the caller hung up first"); return 0;
  }

  const pc::RloginLogin& login = framing.Login();
  // Gives "ansi/38400", or the type alone when the login named no speed.
  facts.terminal = login.terminal + (login.speed > 0 ? "/" + std::to_string(login.speed) : "");
  Options doorOptions = options;
  doorOptions.callerCharset = utf8 ? Options::Charset::Utf8 : Options::Charset::Cp437;
  int lock = -1;
  if (serving) {
    Admission a = Admit(config, facts.peer, login,
                        [&](const std::string& hash, const std::string& secret) {
                          // A hash that cannot be made becomes an empty string, which JudgeSecret
                          // calls Unusable: the server's trouble, not a wrong password.
                          std::string made;
                          if (!host.Crypt(secret, hash, &made)) made.clear();
                          return JudgeSecret(made, hash);
                        });
    // The client user name carries the BBS's password. Admit above still needs it, and nothing
    // below does.
    framing.ForgetClientUser();
    // Set before the result is looked at, so a refused line also names the BBS when it was
    // recognised.
    facts.tag = a.tag;
    if (a.result == Admission::ServerTrouble) {
      log.Write(facts, "failed: " + a.why);
      refuse(kOutOfOrder);
      return 0;
    }
    if (a.result != Admission::Accepted) {
      log.Write(facts, "refused: " + a.why);
      refuse(a.result == Admission::BadName ? kRefusedName : kRefusedBbs);
      return 0;
    }
    facts.caller = a.caller;
    int node = 0;
    std::string base = host.HostPath(config.nodeDirectory);
    lock = TakeNode(host, base, config.nodes, &node, &why);
    if (lock < 0) {
      // An empty reason means busy, any other a failure, both in the log and in what the caller
      // reads.
      log.Write(facts, why.empty() ? "refused: every node is busy" : "failed: " + why);
      refuse(why.empty() ? kBusy : kOutOfOrder);
      return 0;
    }
    facts.node = node;
    std::string nodeConfig;
    if (!PrepareNode(host, server, server.templateText, config.DropFileName(), a,
                     Terminal{login.terminal, login.speed}, node, base + "/" + std::to_string(node),
                     &nodeConfig, &why)) {
      log.Write(facts, "failed: " + why);
      refuse(kOutOfOrder);
      host.Unlock(lock);
      return 0;
    }
    // The door is told of its node by its command line: the path of the configuration just
    // written, once as it is and once in capitals.
    doorOptions.rawTail = nodeConfig;
    doorOptions.commandTail = UpperAscii(nodeConfig);
    // A console socket given in the options wins. Otherwise each node gets its own, node 3 having
    // node3.sock in the spy directory.
    if (!config.spyDirectory.empty() && doorOptions.consoleSocket.empty())
      doorOptions.consoleSocket = host.HostPath(config.spyDirectory) + "/node" + std::to_string(node) + ".sock";
  } else {
    // Nobody checks a password on a plain line, but it is still dropped before the door starts.
    framing.ForgetClientUser();
  }

  const double start = host.Time().Now();
  std::unique_ptr<platform::Platform> platform = host.StartCall(doorOptions, &why);
  if (!platform) {
    log.Write(facts, "failed: " + why);
    if (serving) refuse(kOutOfOrder);
    // lock stays -1 without a server configuration, and there is nothing to free.
    if (lock >= 0) host.Unlock(lock);
    return 1;
  }
  // The door takes over the platform; the node stays locked until run returns.
  int code = run(std::move(platform));
  if (serving) {
    long minutes = RoundedMinutes(host.Time().Now() - start);
    log.Write(facts, "call ended after " + std::to_string(minutes) + " min");
  }
  // Freed after the log line, so the next call on this node cannot be logged ahead of this one's
  // end.
  if (lock >= 0) host.Unlock(lock);
  return code;
}

// Needs a server configuration in every case. Unlike the rlogin path, it also tells the caller
// when that configuration cannot be used.
int RunWebServerCall(WebServerHost& host, const Options& options, const kestrel::DoorProgram& door,
                     const DoorRun& run) {
  const std::string& program = options.program;
  auto refuse = [&](const char* why) { host.Refuse(Title(program) + ": " + why + "\r\n"); };

  Server server;
  server.node = NodeDeclaration(door);
  std::string why;
  if (!LoadConfig(host, options, &server.config, &why)) {
    host.Note(program + ": door server: " + LogText(why));
    refuse(kOutOfOrder);
    return 1;
  }
  const ServerConfig& config = server.config;
  CallLog log(host, program, host.HostPath(config.callLog));
  CallFacts facts;
  facts.peer = host.PeerAddress();
  facts.webLine = true;

  // The page and its files are served to anyone: they hold nothing. Only
  // the WebSocket is a call.
  std::string target;
  switch (host.AwaitCall(config.webOrigins, &target, &why)) {
    case WebWait::Call: break;
    case WebWait::Served:
    case WebWait::Refused:
    case WebWait::TimedOut:
      // With an empty reason, as when a file was simply served, no log line is written.
      if (!why.empty()) log.Write(facts, "refused: " + why);
      return 0;
    case WebWait::HungUp: return 0;
  }
  const std::string token = QueryValue(target, "token");
  // A token that is missing or empty makes the caller a guest, and whether guests are taken is
  // decided further down.
  facts.web = token.empty() ? "guest" : "token";
  if (!config.PeerAllowed(facts.peer)) {
    log.Write(facts, facts.peer.empty() ? "refused: not a network connection, the peer is unknown"
                                        : "refused: the address is not allowed");
    refuse(kRefusedAddress);
    return 0;
  }
  if (!LoadFiles(host, &server, &why)) {
    host.Note(program + ": door server: " + LogText(why));
    refuse(kOutOfOrder);
    return 1;
  }

  Admission a;
  std::string templateText = server.templateText;
  std::string dropName = config.DropFileName();
  if (!token.empty()) {
    // A token that cannot be checked is refused; its bearer does not become a guest instead.
    if (config.webSecret.empty()) {
      log.Write(facts, "refused: a token, and no [web] secret to check it with");
      refuse(kRefusedToken);
      return 0;
    }
    std::string name;
    // The token's age limit is handed over in seconds: 5 minutes make 300.
    TokenCheck check = CheckWebToken(token, config.webSecret, host.Time().Now(), config.tokenMinutes * 60,
                                     [&](std::string_view key, std::string_view message, std::string* mac) {
                                       return host.HmacSha256(key, message, mac);
                                     },
                                     &name);
    // The system could not work out the HMAC, which says nothing about the token, so the caller is
    // told of trouble and not of a bad ticket.
    if (check == TokenCheck::NoHmac) {
      log.Write(facts, std::string("failed: ") + TokenProblem(check));
      refuse(kOutOfOrder);
      return 0;
    }
    if (check != TokenCheck::Good) {
      log.Write(facts, std::string("refused: ") + TokenProblem(check));
      refuse(kRefusedToken);
      return 0;
    }
    // A good token only vouches for where the name came from; the name must still pass the rules
    // for one.
    if (!WebCallerName(name, &a.caller, &why)) {
      log.Write(facts, "refused: " + why);
      refuse(kRefusedName);
      return 0;
    }
    facts.caller = a.caller;
    // The web page's own BBS name and minutes come first, then the server's general ones.
    a.bbsName = config.webBbsName.empty() ? config.bbsName : config.webBbsName;
    a.minutes = config.webMinutes > 0 ? config.webMinutes : config.minutes;
  } else if (config.guest) {
    if (!config.guestTemplate.empty()) {
      std::string path = host.HostPath(config.guestTemplate), filled;
      // LoadFiles has tried only the main template, so the guests' own gets the same trial here.
      // It replaces the text that PrepareNode will fill.
      if (!Read(host.Disk(), path, &templateText, &why) || !FillTemplate(templateText, DropFields{}, &filled, &why)) {
        host.Note(program + ": door server: " + LogText(path + ": " + why));
        refuse(kOutOfOrder);
        return 1;
      }
      // The drop file is named after its template, so the two have to change together.
      dropName = config.GuestDropFileName();
    }
    a.bbsName = config.guestBbsName.empty() ? config.bbsName : config.guestBbsName;
    a.minutes = config.guestMinutes > 0 ? config.guestMinutes : config.minutes;
  } else {
    log.Write(facts, "refused: no token, and the server takes no guests");
    refuse(kNoToken);
    return 0;
  }

  // A guest gets the node before typing a name, so that no name is asked
  // of a caller who cannot be taken.
  int node = 0;
  std::string base = host.HostPath(config.nodeDirectory);
  int lock = TakeNode(host, base, config.nodes, &node, &why);
  if (lock < 0) {
    log.Write(facts, why.empty() ? "refused: every node is busy" : "failed: " + why);
    refuse(why.empty() ? kBusy : kOutOfOrder);
    return 0;
  }
  facts.node = node;
  if (facts.web == "guest") {
    switch (AskGuestName(host, Title(program), &a.caller)) {
      case Asked::Name: break;
      case Asked::TimedOut:
        log.Write(facts, "refused: no name typed within " + std::to_string(kGuestSeconds) + " s");
        refuse("no name was given.");
        host.Unlock(lock);
        return 0;
      case Asked::HungUp:
        log.Write(facts, "the caller hung up before giving a name");
        // No refusal is sent, as nobody is left to read it; the node must still be freed.
        host.Unlock(lock);
        return 0;
    }
    facts.caller = a.caller;
  }
  facts.terminal = "xterm";
  std::string nodeConfig;
  // Speed 0 makes the template show 38400, and the xterm type makes it show GR for graphics.
  if (!PrepareNode(host, server, templateText, dropName, a, Terminal{facts.terminal, 0}, node,
                   base + "/" + std::to_string(node), &nodeConfig, &why)) {
    log.Write(facts, "failed: " + why);
    refuse(kOutOfOrder);
    host.Unlock(lock);
    return 0;
  }
  Options doorOptions = options;
  // Set here whatever the options or the server's file say about the caller's characters.
  doorOptions.callerCharset = Options::Charset::Utf8;
  doorOptions.rawTail = nodeConfig;
  doorOptions.commandTail = UpperAscii(nodeConfig);
  if (!config.spyDirectory.empty() && doorOptions.consoleSocket.empty())
    doorOptions.consoleSocket = host.HostPath(config.spyDirectory) + "/node" + std::to_string(node) + ".sock";

  const double start = host.Time().Now();
  std::unique_ptr<platform::Platform> platform = host.StartCall(doorOptions, &why);
  if (!platform) {
    log.Write(facts, "failed: " + why);
    refuse(kOutOfOrder);
    host.Unlock(lock);
    return 1;
  }
  int code = run(std::move(platform));
  // The time runs from just before the platform was started, so typing a name is not counted.
  log.Write(facts, "call ended after " + std::to_string(RoundedMinutes(host.Time().Now() - start)) + " min");
  host.Unlock(lock);
  return code;
}

}  // namespace server
