/*
 * Implements a group node that passes each operation on to its members in list order. Parsing is a
 * recursive descent over the shared token vector: a group takes tokens as long as they name its
 * members, then returns so that the enclosing group can try the next one. A true result therefore
 * means only that nothing was wrong so far, not that the vector is empty.
 */
#include "velacli/arguments/categorical_argument.hpp"

namespace velacli {

categorical_argument::~categorical_argument() {
  // Members must be created with new and belong to this group alone.
  for (argument* a : subarguments_)
    delete a;
}

void categorical_argument::print(vela::callbacks::writer& w, int depth,
                                 const std::string& prefix) const {
  w(prefix + indent(depth) + name_);
  for (const argument* a : subarguments_)
    a->print(w, depth + 1, prefix);
}

void categorical_argument::print(vela::callbacks::structured_writer& j) const {
  // The members print between the begin and end calls, so nested groups become nested records.
  j.begin_record(name_);
  for (const argument* a : subarguments_)
    a->print(j);
  j.end_record();
}

void categorical_argument::print_help(vela::callbacks::writer& w, int depth,
                                      bool recurse) {
  const std::string ind = indent(depth);
  const std::string sub = indent(1);
  w(ind + name_);
  w(ind + sub + description_);
  if (subarguments_.empty()) {
    w();
    return;
  }
  std::string names;
  for (const argument* a : subarguments_) {
    if (!names.empty())
      names += ", ";
    names += a->name();
  }
  w(ind + sub + "Valid subarguments: " + names);
  w();
  // Without recursion only the names of the members are listed; with it, each member prints its
  // full help one level deeper.
  if (recurse)
    for (argument* a : subarguments_)
      a->print_help(w, depth + 1, true);
}

bool categorical_argument::parse_args(std::vector<std::string>& args,
                                      vela::callbacks::writer& info,
                                      vela::callbacks::writer& err,
                                      bool& help_flag) {
  while (!args.empty()) {
    const std::string token = args.back();
    if (token == "help" || token == "help-all") {
      // Help starts at depth 0 however deep the group is. Clearing the tokens then makes the
      // enclosing groups' loops end, and the flag tells the parser why.
      print_help(info, 0, token == "help-all");
      help_flag = true;
      args.clear();
      return true;
    }
    std::string token_name;
    std::string token_value;
    split_arg(token, token_name, token_value);
    // The group's own name inside the group cannot belong to it.
    if (token_name == name_)
      return false;

    argument* match = nullptr;
    bool whole_token = false;
    // The innermost group gets the first try: in "variational adapt iter=20 eta=2", adapt takes
    // "iter=20", does not know "eta", and returns, after which variational takes "eta=2".
    for (argument* a : subarguments_) {
      if (a->name() == token) {
        match = a;
        whole_token = true;
        break;
      }
      if (a->name() == token_name) {
        match = a;
        break;
      }
    }
    if (match == nullptr)
      return true;  // leave the token to an enclosing node
    // A bare name is consumed here; a name=value token by its owner.
    if (whole_token)
      args.pop_back();
    // A failure passes straight up through the enclosing groups, and the tokens not yet consumed
    // stay in the vector.
    if (!match->parse_args(args, info, err, help_flag))
      return false;
  }
  return true;
}

void categorical_argument::find_arg(
    const std::string& name, const std::string& prefix,
    std::vector<std::string>& valid_paths) const {
  if (name == name_)
    valid_paths.push_back(prefix + name_);
  // The path grows by one name per level: searching variational for "iter" with an empty prefix
  // yields "variational iter" and "variational adapt iter".
  const std::string sub_prefix = prefix + name_ + " ";
  for (const argument* a : subarguments_)
    a->find_arg(name, sub_prefix, valid_paths);
}

argument* categorical_argument::arg(const std::string& name) {
  // Looks at direct members only; deeper nodes need one call per level.
  for (argument* a : subarguments_)
    if (a->name() == name)
      return a;
  return nullptr;
}

}  // namespace velacli
