/*
 * Coding goes through the shared record templates, while equality, ordering and hash are written
 * by hand over chosen fields. A new field therefore does not enter comparisons by itself.
 */
#include "core/model/crewcfg/Node.h"

#include <algorithm>

#include "core/model/Coding.h"
#include "core/model/Hasher.h"
#include "core/model/ValueEquality.h"
#include "platform/foundation/text/UnicodeText.h"

namespace crewcfg {

Node Node::decode(const model::JSONValue& value, model::CodingPath& path) {
    return model::decodeRecord<Node>(value, path);
}

void Node::decodeInto(const model::JSONValue& value, model::CodingPath& path, Node& into) {
    model::decodeRecordInto(value, path, into);
}

model::Json Node::encode() const {
    return model::encodeRecord(*this);
}

bool Node::isExitNode() const {
    // With no list at all the node offers no routes, so the answer is the same as for an empty
    // list.
    if (!AllowedIPs) return false;
    const auto contains = [&](const char* route) {
        return std::find(AllowedIPs->begin(), AllowedIPs->end(), route) != AllowedIPs->end();
    };
    return contains("0.0.0.0/0") && contains("::/0");
}

std::string Node::description() const {
    return std::to_string(ID);
}

// A missing Online equals false here, whereas a missing KeyExpiry, Addresses or Capabilities
// differs from a present one, even an empty one.
bool operator==(const Node& a, const Node& b) {
    return a.ID == b.ID && model::textEqual(a.Name, b.Name) &&
           a.Online.value_or(false) == b.Online.value_or(false) &&
           a.isExitNode() == b.isExitNode() && model::valueEqual(a.KeyExpiry, b.KeyExpiry) &&
           model::valueEqual(a.Addresses, b.Addresses) &&
           model::valueEqual(a.Capabilities, b.Capabilities);
}

bool operator<(const Node& a, const Node& b) {
    // User decides first: a node of user 40 sorts before one of user 41 whatever their names.
    if (a.User != b.User) return a.User < b.User;
    const int names = platform::foundation::canonicalCompare(a.ComputedName, b.ComputedName);
    if (names != 0) return names < 0;
    // Separates nodes of one user whose names are canonically equal.
    return a.ID < b.ID;
}

}  // namespace crewcfg

std::size_t std::hash<crewcfg::Node>::operator()(const crewcfg::Node& node) const {
    model::Hasher hasher;
    hasher.combineText(node.StableID);
    return hasher.finalize();
}
