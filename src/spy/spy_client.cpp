/*
 * Works out what the spy program shows and sends, leaving socket and terminal to its caller. On
 * connecting, GreetingGoesOn tells whether to wait for a second message and ReadGreeting judges
 * what came; DoorTable and PickedDoor share one numbering of the doors. A Session then turns the
 * bytes fed to it into screens, while keys gather in its outgoing buffer.
 */
#include "spy/spy_client.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "pc/cp437.h"

namespace spy {

namespace {

std::string Padded(std::string s, std::size_t width) {
  if (s.size() > width) s.resize(width);
  return s + std::string(width - s.size(), ' ');
}

std::string Row(const std::string& number, const std::string& node, const std::string& caller,
                const std::string& left, const std::string& name) {
  char b[64];
  std::snprintf(b, sizeof b, "%4s %5s  ", number.c_str(), node.c_str());
  // The caller is padded while still CP437, where a byte is a column; in UTF-8 an accented letter
  // would count twice and shift the rest.
  return b + pc::Cp437ToUtf8(Padded(caller, 26), false) + " " + Padded(left, 9) + name;
}

}  // namespace

std::string Describe(const CallSummary& call) {
  if (call.node == 0) return "the door";
  std::string s = "node " + std::to_string(call.node);
  if (!call.caller.empty()) s += ", " + pc::Cp437ToUtf8(call.caller, false);
  return s;
}

bool GreetingGoesOn(const std::optional<Message>& first) {
  return first && std::holds_alternative<Info>(*first) &&
         std::get<Info>(*first).version == kVersion;
}

Greeting ReadGreeting(const std::optional<Message>& first, const std::optional<Message>& second,
                      const std::string& program) {
  Greeting g;
  if (first && std::holds_alternative<Refused>(*first)) {
    g.refused = std::get<Refused>(*first).reason;
    return g;
  }
  if (!first || !std::holds_alternative<Info>(*first)) {
    g.refused = "no door's console answered";
    return g;
  }
  // From here on info is filled in even when the door is refused, so having info does not mean
  // being let in.
  g.info = std::get<Info>(*first);
  if (g.info->version != kVersion) {
    g.refused = "the door is of another version of " + program;
    return g;
  }
  if (second && std::holds_alternative<ScreenImage>(*second))
    g.screen = std::get<ScreenImage>(*second);
  else if (second && std::holds_alternative<Refused>(*second))
    g.refused = std::get<Refused>(*second).reason;
  else
    g.refused = "the door hung up";
  return g;
}

std::string DoorTable(std::vector<ListedDoor>& doors) {
  // Reorders the caller's own vector, so that row n is element n-1, as PickedDoor assumes; the
  // order must hold until the answer is in. Node 0, shown as "?", comes first.
  std::sort(doors.begin(), doors.end(), [](const ListedDoor& a, const ListedDoor& b) {
    return a.call.node != b.call.node ? a.call.node < b.call.node : a.name < b.name;
  });
  std::string table = Row("", "Node", "Caller", "Left", "Socket") + "\n";
  for (std::size_t i = 0; i < doors.size(); ++i) {
    const ListedDoor& d = doors[i];
    std::string node = d.call.node ? std::to_string(d.call.node) : "?";
    std::string left = d.call.minutesLeft ? std::to_string(*d.call.minutesLeft) + " min" : "?";
    table += Row(std::to_string(i + 1) + ")", node, d.call.caller, left, d.name) +
             (d.watched ? "  (a sysop is watching)" : "") +
             (d.late ? "  (not answering: running a program?)" : "") + "\n";
  }
  return table;
}

std::optional<std::size_t> PickedDoor(const std::string& answer, std::size_t count) {
  char* end = nullptr;
  long pick = std::strtol(answer.c_str(), &end, 10);
  // Of 3 doors, "2" gives index 1, while an empty answer, "2x" and "4" give nothing. A number too
  // big for long is clamped by strtol and fails the count test.
  if (end == answer.c_str() || *end != '\0' || pick < 1 || pick > static_cast<long>(count))
    return std::nullopt;
  return static_cast<std::size_t>(pick - 1);
}

bool Session::Key(const pc::PcKey& key) {
  if (key.ascii == kDetachKey && key.scan == 0) return false;
  out_ += Encode(key);
  return true;
}

std::optional<Message> Session::Next() {
  // Stops at the first message to act on and leaves later ones in the decoder, so it has to be
  // called until it returns nothing.
  while (auto m = in_.Next()) {
    if (auto* image = std::get_if<ScreenImage>(&*m)) {
      Show(*image, screen_);
      continue;
    }
    if (std::holds_alternative<RunShell>(*m) || std::holds_alternative<Refused>(*m)) return m;
  }
  return std::nullopt;
}

}  // namespace spy
