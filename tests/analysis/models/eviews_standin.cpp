// Stands in for the econometric program in tests: takes exactly one argument, the model program,
// and does what its lines ask of files, nothing else.
//   cd "folder"                  later relative paths start there (first: the program's folder)
//   include file                 runs that program's lines too
//   %name = "text" / %name=%name+"text"   string variables; {%name} is replaced in later lines
//   read(...) "file" n           keeps the file's lines by their first entry (a series code)
//   wfsave name                  writes the workfile name (".wf1" added without an extension)
//   write(...) "file" a b ...    with the option t one line per series (its code and, when read,
//                                its values), else one column per series under a line of codes;
//                                a group stands for its series in the order they were added
//   group name / name.add a      a group of series
//   exit                         ends the run
//   ' standin-wait file          waits until the file exists (tests hold the run open with it)
// Exit code 2 for a wrong argument count or an unreadable program.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path GFolder;
std::map<std::string, std::string> GVariables;
std::map<std::string, std::string> GSeries;
std::map<std::string, std::vector<std::string>> GGroups;
bool GExit = false;

std::string Trim(const std::string& AText) {
  const auto first = AText.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return AText.substr(first, AText.find_last_not_of(" \t\r\n") - first + 1);
}

std::string Expand(std::string ALine) {
  for (const auto& [name, value] : GVariables) {
    const std::string key = "{" + name + "}";
    for (auto pos = ALine.find(key); pos != std::string::npos;
         pos = ALine.find(key, pos + value.size()))
      ALine.replace(pos, key.size(), value);
  }
  return ALine;
}

// Words of a line; a quoted word keeps its blanks.
std::vector<std::string> Words(const std::string& AText) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, any = false;
  for (const char c : AText) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

fs::path Resolve(const std::string& APath) {
  const fs::path path(APath);
  return path.is_absolute() ? path : GFolder / path;
}

// "a" + "b" terms of a string assignment.
std::string Concatenate(const std::string& AExpression) {
  std::string result;
  std::stringstream terms(AExpression);
  std::string term;
  while (std::getline(terms, term, '+')) {
    term = Trim(term);
    if (term.size() >= 2 && term.front() == '"' && term.back() == '"')
      result += term.substr(1, term.size() - 2);
    else if (GVariables.count(term))
      result += GVariables[term];
  }
  return result;
}

void RunFile(const fs::path& AFile, int ADepth);

void RunLine(const std::string& ARaw, int ADepth) {
  const std::string line = Trim(ARaw);
  if (line.rfind("' standin-wait ", 0) == 0) {
    const fs::path file = Resolve(Trim(line.substr(15)));
    for (int i = 0; i < 3000 && !fs::exists(file); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return;
  }
  if (line.empty() || line[0] == '\'') return;
  if (line[0] == '%') {
    const auto equals = line.find('=');
    if (equals != std::string::npos)
      GVariables[Trim(line.substr(0, equals))] = Concatenate(line.substr(equals + 1));
    return;
  }
  const std::string expanded = Expand(line);
  const std::string command = expanded.substr(0, expanded.find_first_of(" (\t"));
  // Options in brackets right after the command; only a bare t (by series) matters.
  size_t rest = command.size();
  bool bySeries = false;
  if (rest < expanded.size() && expanded[rest] == '(') {
    const auto close = expanded.find(')', rest);
    std::stringstream options(expanded.substr(
        rest + 1, close == std::string::npos ? std::string::npos : close - rest - 1));
    for (std::string option; std::getline(options, option, ',');)
      if (Trim(option) == "t") bySeries = true;
    rest = close == std::string::npos ? expanded.size() : close + 1;
  }
  const std::vector<std::string> words = Words(expanded.substr(rest));
  if (command == "exit") {
    GExit = true;
  } else if (command == "cd" && !words.empty()) {
    GFolder = Resolve(words[0]);
  } else if (command == "include" && !words.empty() && ADepth < 10) {
    RunFile(Resolve(words[0]), ADepth + 1);
  } else if (command == "wfsave" && !words.empty()) {
    fs::path file = Resolve(words[0]);
    if (!file.has_extension()) file += ".wf1";
    std::ofstream(file, std::ios::binary) << "workfile\r\n";
  } else if (command == "read" && !words.empty()) {
    std::ifstream input(Resolve(words[0]), std::ios::binary);
    std::string row;
    while (std::getline(input, row)) {
      if (!row.empty() && row.back() == '\r') row.pop_back();
      const auto comma = row.find(',');
      if (comma != std::string::npos) GSeries[row.substr(0, comma)] = row.substr(comma);
    }
  } else if (command == "group" && !words.empty()) {
    GGroups[words[0]] = std::vector<std::string>(words.begin() + 1, words.end());
  } else if (command.size() > 4 && command.compare(command.size() - 4, 4, ".add") == 0 &&
             GGroups.count(command.substr(0, command.size() - 4))) {
    auto& members = GGroups[command.substr(0, command.size() - 4)];
    members.insert(members.end(), words.begin(), words.end());
  } else if (command == "write" && !words.empty()) {
    std::vector<std::string> series;
    for (size_t i = 1; i < words.size(); ++i) {
      const auto group = GGroups.find(words[i]);
      if (group == GGroups.end())
        series.push_back(words[i]);
      else
        series.insert(series.end(), group->second.begin(), group->second.end());
    }
    std::ofstream output(Resolve(words[0]), std::ios::binary);
    if (bySeries) {
      for (const std::string& name : series) {
        const auto found = GSeries.find(name);
        output << name << (found == GSeries.end() ? std::string() : found->second) << "\r\n";
      }
      return;
    }
    std::vector<std::vector<std::string>> columns;
    size_t rows = 0;
    for (const std::string& name : series) {
      std::vector<std::string> values;
      const auto found = GSeries.find(name);
      if (found != GSeries.end()) {
        std::stringstream entries(found->second.substr(1));
        for (std::string value; std::getline(entries, value, ',');)
          values.push_back(value);
      }
      rows = std::max(rows, values.size());
      columns.push_back(std::move(values));
    }
    for (size_t row = 0; row <= rows; ++row) {
      for (size_t j = 0; j < series.size(); ++j) {
        if (j > 0) output << ',';
        if (row == 0)
          output << series[j];
        else if (row - 1 < columns[j].size())
          output << columns[j][row - 1];
      }
      output << "\r\n";
    }
  }
}

void RunFile(const fs::path& AFile, int ADepth) {
  std::ifstream input(AFile, std::ios::binary);
  std::string line;
  while (!GExit && std::getline(input, line))
    RunLine(line, ADepth);
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const fs::path program(argv[1]);
  if (!fs::is_regular_file(program)) return 2;
  GFolder = program.parent_path();
  RunFile(program, 0);
  return 0;
}
