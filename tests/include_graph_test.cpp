// The folders under src/ include each other one way only: a folder that includes another is never
// included by it, directly or through a third; and each folder includes only the layers below
// it: the console nothing, each backend the console alone, the program the console and its own
// lower folders. Read from the sources themselves, so a new #include that closes a loop or runs
// back up fails here, naming the file and line that make it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One folder including another: the first file found that does it.
struct Edge {
  std::string to;
  std::string file;  // the including file, relative to src/
  int line;
};

using Graph = std::map<std::string, std::vector<Edge>>;

// The folder an #include "folder/..." line names, or empty.
std::string IncludedFolder(const std::string& line) {
  const std::string directive = "#include \"";
  if (line.rfind(directive, 0) != 0) return "";
  const std::size_t slash = line.find('/', directive.size());
  const std::size_t quote = line.find('"', directive.size());
  if (slash == std::string::npos || quote == std::string::npos || slash > quote) return "";
  return line.substr(directive.size(), slash - directive.size());
}

Graph ReadGraph(const fs::path& src) {
  Graph graph;
  std::set<std::string> folders;
  for (const fs::directory_entry& entry : fs::directory_iterator(src)) {
    if (entry.is_directory()) folders.insert(entry.path().filename().string());
  }
  for (const std::string& folder : folders) {
    graph[folder];
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(src / folder)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      std::ifstream in(entry.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        const std::string to = IncludedFolder(line);
        if (to.empty() || to == folder || folders.count(to) == 0) continue;
        std::vector<Edge>& edges = graph[folder];
        bool known = false;
        for (const Edge& e : edges) known = known || e.to == to;
        if (!known) edges.push_back({to, fs::relative(entry.path(), src).string(), number});
      }
    }
  }
  return graph;
}

// A path of edges from `from` to `to`, or empty when there is none.
std::vector<Edge> PathBetween(const Graph& graph, const std::string& from, const std::string& to,
                              std::set<std::string>& seen) {
  if (!seen.insert(from).second) return {};
  for (const Edge& e : graph.at(from)) {
    if (e.to == to) return {e};
    std::vector<Edge> rest = PathBetween(graph, e.to, to, seen);
    if (!rest.empty()) {
      rest.insert(rest.begin(), e);
      return rest;
    }
  }
  return {};
}

// Every loop, as text: one per edge that some path leads back over.
std::vector<std::string> Loops(const Graph& graph) {
  std::vector<std::string> loops;
  for (const auto& [folder, edges] : graph) {
    for (const Edge& first : edges) {
      std::set<std::string> seen;
      const std::vector<Edge> back = PathBetween(graph, first.to, folder, seen);
      if (back.empty()) continue;
      std::string text =
          folder + "/ -> " + first.to + "/ (" + first.file + ":" + std::to_string(first.line) + ")";
      for (const Edge& e : back) {
        text += " -> " + e.to + "/ (" + e.file + ":" + std::to_string(e.line) + ")";
      }
      loops.push_back(text);
    }
  }
  return loops;
}

TEST(IncludeGraph, TheFoldersUnderSrcIncludeEachOtherOneWayOnly) {
  const Graph graph = ReadGraph(fs::path(QW_SOURCE_DIR) / "src");
  ASSERT_GE(graph.size(), 5u);              // console, content, keys, reader, shell at least
  ASSERT_FALSE(graph.at("shell").empty());  // the shell includes the rest: the scan sees includes
  for (const std::string& loop : Loops(graph)) ADD_FAILURE() << "include loop: " << loop;
}

// What each folder may include besides itself. The console is the bottom; the backends sit on
// it, side by side; the program sits on the console, and only its entry (shell/main.cpp) names
// the backend it runs on. A folder missing here fails, so a new one is placed on purpose.
struct Layer {
  const char* folder;
  std::set<std::string> below;
};
const Layer kLayers[] = {
    {"console", {}},
    {"terminal", {"console"}},
    {"web", {"console"}},
    {"headless", {"console"}},
    {"content", {"console"}},
    {"keys", {"console", "content"}},
    {"reader", {"console", "content", "keys"}},
    {"shell", {"console", "content", "keys", "reader", "terminal"}},
};

// Every include of a folder that its layer does not allow, as text.
std::vector<std::string> UpwardIncludes(const Graph& graph) {
  std::vector<std::string> wrong;
  for (const auto& [folder, edges] : graph) {
    const Layer* layer = nullptr;
    for (const Layer& l : kLayers) layer = folder == l.folder ? &l : layer;
    if (layer == nullptr) {
      wrong.push_back(folder + "/ has no place in the layers");
      continue;
    }
    for (const Edge& e : edges) {
      if (layer->below.count(e.to) == 0) {
        wrong.push_back(folder + "/ -> " + e.to + "/ (" + e.file + ":" + std::to_string(e.line) +
                        ")");
      }
    }
  }
  return wrong;
}

TEST(IncludeGraph, EachFolderIncludesOnlyTheLayersBelowIt) {
  const Graph graph = ReadGraph(fs::path(QW_SOURCE_DIR) / "src");
  for (const char* backend : {"terminal", "web", "headless"}) {
    ASSERT_EQ(graph.count(backend), 1u) << backend;  // each backend is a folder of its own
    EXPECT_FALSE(graph.at(backend).empty()) << backend << " includes the console";
  }
  for (const std::string& wrong : UpwardIncludes(graph)) ADD_FAILURE() << "include: " << wrong;
}

// The console's test switches are for tests and tools: no part of the program includes them,
// and of the console's backends only the headless one, which tests drive.
TEST(IncludeGraph, OnlyTheConsoleAndTheHeadlessBackendIncludeTheTestSwitches) {
  const fs::path src = fs::path(QW_SOURCE_DIR) / "src";
  int found = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const std::string folder = fs::relative(entry.path(), src).begin()->string();
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      if (line.rfind("#include \"console/testing.h\"", 0) != 0) continue;
      ++found;
      EXPECT_TRUE(folder == "console" || folder == "headless")
          << fs::relative(entry.path(), src).string() << ":" << number
          << " includes the console's test switches";
    }
  }
  EXPECT_GT(found, 0);  // the scan sees the console's own include of it
}

TEST(IncludeGraph, AnUpwardIncludeIsFoundAndNamed) {
  const Graph graph = {
      {"console", {{"terminal", "console/console.cpp", 7}}},
      {"web", {{"console", "web/web.cpp", 3}, {"terminal", "web/web.cpp", 4}}},
      {"terminal", {{"console", "terminal/terminal.cpp", 9}}},
      {"extra", {}},
  };
  const std::vector<std::string> wrong = UpwardIncludes(graph);
  ASSERT_EQ(wrong.size(), 3u);
  EXPECT_EQ(wrong[0], "console/ -> terminal/ (console/console.cpp:7)");
  EXPECT_EQ(wrong[1], "extra/ has no place in the layers");
  EXPECT_EQ(wrong[2], "web/ -> terminal/ (web/web.cpp:4)");
}

TEST(IncludeGraph, ALoopIsFoundAndNamed) {
  // A small graph with a loop through three folders and a branch off it that is not in it.
  const Graph graph = {
      {"a", {{"b", "a/x.cpp", 3}}},
      {"b", {{"c", "b/y.h", 5}, {"d", "b/y.h", 6}}},
      {"c", {{"a", "c/z.cpp", 1}}},
      {"d", {}},
  };
  const std::vector<std::string> loops = Loops(graph);
  ASSERT_EQ(loops.size(), 3u);  // entered over a->b, b->c and c->a
  EXPECT_EQ(loops[0], "a/ -> b/ (a/x.cpp:3) -> c/ (b/y.h:5) -> a/ (c/z.cpp:1)");
  EXPECT_TRUE(Loops({{"a", {{"b", "a/x.cpp", 1}}}, {"b", {}}}).empty());
}

TEST(IncludeGraph, OnlyFolderIncludesCount) {
  EXPECT_EQ(IncludedFolder("#include \"keys/keyboard.h\""), "keys");
  EXPECT_EQ(IncludedFolder("#include \"sections.h\""), "");
  EXPECT_EQ(IncludedFolder("#include <console/x.h>"), "");
  EXPECT_EQ(IncludedFolder("// #include \"shell/closing.h\""), "");
}

}  // namespace
