// Plain text for --help, roff for the man page, a bash function for the completion. The notes
// below are the same in the help and the man page; options and usage come from the table.
#include "HelpText.h"

#include <vector>

#include "CommandLine.h"

namespace {

// Descriptions start at this column in both help texts; shorter labels are padded up to it.
constexpr size_t optionColumn = 26;
constexpr size_t lineWidth = 100;

// Each newline ends a paragraph, and the text must end with one. The loops in toolHelp and manPage
// step to end + 1, and a missing last newline would make that npos + 1, which is 0, and start them
// over without end.
const char* const notes =
    "Inputs: PNG, JPEG, TIFF, BMP, GIF or TGA, 8 or 16 bits per channel, grey or colour, with or without "
    "alpha; a JPEG or TIFF is turned upright by its EXIF orientation. Wildcards (*, ?) in a file name are expanded, "
    "and @FILE reads input names from FILE, one a line (not after --, which ends the options). Outputs: .png, "
    ".jpg, .tif or .bmp, by the name's extension; PNG and TIFF keep 16 bits and alpha.\n"
    "Ctrl+C or Ctrl+Break asks the running filter to stop; nothing more is written (exit 3); a second press "
    "ends the tool.\n"
    "Exit codes: 0 done; 1 an error (a file, the filter, a missing display); 2 a wrong command line; 3 "
    "cancelled by the user.\n";

// text broken into lines of at most lineWidth, each after indent spaces but the first.
std::string wrapped(const std::string& text, size_t indent, size_t firstColumn) {
  std::string out;
  // The column counts what the caller has already written on the line, so the first line breaks at
  // the right place although its beginning is not in text.
  size_t column = firstColumn;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    // At column 95 a word of 4 letters ends at 95 + 1 + 4 = 100 and stays; one of 5 letters would
    // reach 101 and moves down. The test against indent keeps a word too long for any line from
    // leaving an empty line before it.
    if (column > indent && column + 1 + word.size() > lineWidth) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
    } else if (column > indent) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    // Only spaces separate words, so a newline inside text would be counted as part of a word.
    // After the last word this steps past the end and stops the loop.
    at = end + 1;
  }
  return out;
}

std::string joined(const std::vector<std::string>& names, const char* between) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : between) + name;
  return out;
}

// Names -o and --opt with the value VALUE give "-o, --opt VALUE". An empty value marks a switch
// that takes none.
std::string optionLabel(const OptionHelp& option) {
  return joined(option.names, ", ") + (option.value.empty() ? "" : " " + option.value);
}

std::string toolHelp() {
  std::string out = "usage:\n";
  const std::vector<CommandHelp> commands = commandHelp();
  for (const CommandHelp& command : commands)
    for (const std::string& usage : command.usage) out += "  apply-filter " + command.word + " " + usage + "\n";
  out += "  apply-filter --version\ncommands:\n";
  for (const CommandHelp& command : commands) {
    const std::string label = "  " + command.word;
    // The comparison comes before the subtraction because size_t would wrap for a label of more
    // than 26 characters; such a label gets a single space. "  list" has 6 characters and gets 20
    // spaces.
    out += label + std::string(optionColumn > label.size() ? optionColumn - label.size() : 1, ' ') +
           wrapped(command.summary, optionColumn, optionColumn) + "\n";
  }
  out += wrapped(
             "Each command's options: apply-filter COMMAND --help. Options take --opt VALUE, --opt=VALUE or "
             "the short form -o VALUE.",
             0, 0) +
         "\n";
  for (size_t at = 0; at < std::string(notes).size();) {
    const std::string all = notes;
    const size_t end = all.find('\n', at);
    // Paragraphs are wrapped one at a time, since wrapped does not treat a newline as a line
    // break.
    out += wrapped(all.substr(at, end - at), 0, 0) + "\n";
    at = end + 1;
  }
  return out;
}

std::string commandHelpText(const CommandHelp& command) {
  std::string out = "usage:\n";
  for (const std::string& usage : command.usage) out += "  apply-filter " + command.word + " " + usage + "\n";
  out += command.summary + ".\noptions:\n";
  for (const OptionHelp& option : command.options) {
    const std::string label = "  " + optionLabel(option);
    out += label;
    // At least two spaces must separate label and description. A label of 24 characters still
    // fits, 24 + 2 = 26; one of 25 puts the description on a line of its own. Either way the text
    // starts at optionColumn, as the wrapped call below assumes.
    if (label.size() + 2 > optionColumn) {
      out += "\n" + std::string(optionColumn, ' ');
    } else {
      out += std::string(optionColumn - label.size(), ' ');
    }
    out += wrapped(option.description, optionColumn, optionColumn) + "\n";
  }
  return out;
}

// roff: a backslash and a leading dot or quote must not be taken as requests.
std::string roff(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  // The zero-width \& goes in front, so the dot or quote is no longer first on its line. Only the
  // start of text is checked, so each call should pass a single line.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

std::string manPage() {
  std::string out =
      ".TH APPLY-FILTER 1 \"\" \"filterhost\" \"User Commands\"\n"
      ".SH NAME\napply\\-filter \\- apply .8bf filter plug\\-ins to image files\n.SH SYNOPSIS\n";
  const std::vector<CommandHelp> commands = commandHelp();
  for (const CommandHelp& command : commands)
    for (const std::string& usage : command.usage)
      out += ".B apply\\-filter " + command.word + "\n" + roff(usage) + "\n.br\n";
  out += ".B apply\\-filter \\-\\-version\n.SH COMMANDS\n";
  for (const CommandHelp& command : commands) {
    out += ".SS " + command.word + "\n" + roff(command.summary) + ".\n";
    // After .TP the next line is the tag and the one after it the indented description. The font
    // escapes around the value are added outside roff(), which would turn their backslashes into
    // printed ones.
    for (const OptionHelp& option : command.options)
      out += ".TP\n.B " + roff(joined(option.names, ", ")) +
             (option.value.empty() ? "" : " \\fI" + option.value + "\\fR") + "\n" + roff(option.description) + "\n";
  }
  out += ".SH NOTES\n";
  const std::string all = notes;
  for (size_t at = 0; at < all.size();) {
    const size_t end = all.find('\n', at);
    out += roff(all.substr(at, end - at)) + "\n.PP\n";
    at = end + 1;
  }
  return out;
}

std::string bashCompletion() {
  const std::vector<CommandHelp> commands = commandHelp();
  std::string words;
  for (const CommandHelp& command : commands) words += (words.empty() ? "" : " ") + command.word;
  std::string out =
      "# bash completion for apply-filter, made by apply-filter --bash-completion\n"
      "_apply_filter() {\n"
      "  local current=${COMP_WORDS[COMP_CWORD]} previous=${COMP_WORDS[COMP_CWORD-1]}\n"
      "  if [ \"$COMP_CWORD\" = 1 ]; then\n"
      "    COMPREPLY=($(compgen -W '" +
      words +
      " --version --help' -- \"$current\"))\n"
      "    return\n"
      "  fi\n"
      "  local options values\n"
      "  case ${COMP_WORDS[1]} in\n";
  for (const CommandHelp& command : commands) {
    // all offers every option name of the command; valued holds just those followed by a value, so
    // that the script completes a file name after them.
    std::vector<std::string> all, valued;
    for (const OptionHelp& option : command.options) {
      all.insert(all.end(), option.names.begin(), option.names.end());
      if (!option.value.empty()) valued.insert(valued.end(), option.names.begin(), option.names.end());
    }
    // --help takes no value, so it joins only the first list.
    all.push_back("--help");
    // The lists land inside single quotes and are split at spaces by the shell, so command and
    // option names must contain neither.
    out += "    " + command.word + ") options='" + joined(all, " ") + "' values='" + joined(valued, " ") + "' ;;\n";
  }
  // The spaces around $values and $previous make the match cover whole names: -o is not found
  // inside --opt. This test runs before the one for a leading dash, so the word after a value
  // option completes as a file name.
  out +=
      "    *) return ;;\n"
      "  esac\n"
      "  # After an option that takes a value: a file or folder name.\n"
      "  case \" $values \" in\n"
      "    *\" $previous \"*) COMPREPLY=($(compgen -f -- \"$current\")); return ;;\n"
      "  esac\n"
      "  if [[ $current == -* ]]; then\n"
      "    COMPREPLY=($(compgen -W \"$options\" -- \"$current\"))\n"
      "  else\n"
      "    COMPREPLY=($(compgen -f -- \"$current\"))\n"
      "  fi\n"
      "}\n"
      "complete -o filenames -F _apply_filter apply-filter\n";
  return out;
}

}  // namespace

// The two generator switches are tested before the command words. An unknown topic is no error
// here: it falls through to the general help.
std::string helpText(const std::string& topic) {
  if (topic.empty()) return toolHelp();
  if (topic == "--man-page") return manPage();
  if (topic == "--bash-completion") return bashCompletion();
  for (const CommandHelp& command : commandHelp())
    if (command.word == topic) return commandHelpText(command);
  return toolHelp();
}
