/*
 * Parses the text of a code requirement into a tree and evaluates that tree against a signature.
 * tokenize splits the text, and Parser builds nodes by recursive descent, with 'or' binding
 * weakest, then 'and', then '!' and parentheses; each node keeps its source text for messages.
 * Evaluator walks the tree, verifying the certificate chain on first need and sharing the result
 * among the terms. Syntax errors are thrown as RequirementError while parsing, whereas an unmet
 * requirement is an Evaluation with a reason.
 */
#include "platform/codesign/Requirement.h"

#include "platform/codesign/RequirementError.h"

#include <openssl/err.h>
#include <openssl/objects.h>

#include <array>
#include <cctype>
#include <optional>
#include <variant>

namespace platform::codesign {

namespace {

// Deeper nesting than this is no requirement anyone writes; refusing it keeps a hostile text from
// exhausting the stack.
constexpr int maxNesting = 64;
// And and or chains evaluate recursively too, so their length is bounded as well.
constexpr std::size_t maxTerms = 1024;

constexpr std::array<std::string_view, 6> subjectAttributes = {"OU", "CN", "O", "C", "L", "ST"};

// index counts from the leaf, so 0 and leaf name the same certificate; the number is ignored for
// leaf and root.
struct Position {
    enum class Kind { index, leaf, root } kind = Kind::index;
    std::size_t index = 0;
};

struct AnchorTerm {};
struct ExtensionTerm {
    Position position;
    std::string oid;
};
struct SubjectTerm {
    Position position;
    std::string attribute;
    std::optional<std::string> value;  // none: "exists"
};
struct IdentifierTerm {
    std::string value;
};
struct NotTerm {
    std::shared_ptr<const Requirement::Node> operand;
};
struct AndTerm {
    std::shared_ptr<const Requirement::Node> left, right;
};
struct OrTerm {
    std::shared_ptr<const Requirement::Node> left, right;
};

}  // namespace

struct Requirement::Node {
    std::variant<AnchorTerm, ExtensionTerm, SubjectTerm, IdentifierTerm, NotTerm, AndTerm, OrTerm>
        term;
    // The node's own text as written, for reasons.
    std::string source;
};

namespace {

using NodePtr = std::shared_ptr<const Requirement::Node>;

// endOffset is one past the last character, closing quote included, so a node's source can be cut
// exactly from the original text. For a string, text holds the value with quotes and escapes
// removed.
struct Token {
    enum class Kind { word, string, symbol, end } kind = Kind::end;
    std::string text;
    std::size_t offset = 0;  // of the token's first character
    std::size_t endOffset = 0;
};

// The extra characters let com.example.app, subject.OU and field.1.2.840 each pass as one unquoted
// word. Brackets and '=' stay out, so leaf[subject.OU]=X splits without spaces into leaf, [,
// subject.OU, ], = and X. The cast is needed because isalnum is undefined for negative char
// values.
bool isWordCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-' ||
           c == '/' || c == ':' || c == '+' || c == '@';
}

std::vector<Token> tokenize(std::string_view text) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        Token token;
        token.offset = i;
        if (c == '(' || c == ')' || c == '[' || c == ']' || c == '=' || c == '!') {
            token.kind = Token::Kind::symbol;
            token.text = std::string(1, c);
            ++i;
        } else if (c == '"') {
            token.kind = Token::Kind::string;
            ++i;
            bool closed = false;
            while (i < text.size()) {
                if (text[i] == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                // A backslash makes the next character literal, so "a\"b" yields a"b. One that
                // ends the text has nothing to escape and leaves the string unterminated.
                if (text[i] == '\\') {
                    if (i + 1 >= text.size()) break;
                    ++i;
                }
                token.text += text[i++];
            }
            if (!closed) {
                throw RequirementError("unterminated string starting at offset " +
                                       std::to_string(token.offset));
            }
        } else if (isWordCharacter(c)) {
            token.kind = Token::Kind::word;
            while (i < text.size() && isWordCharacter(text[i]))
                token.text += text[i++];
        } else {
            throw RequirementError("unexpected character '" + std::string(1, c) + "' at offset " +
                                   std::to_string(i));
        }
        token.endOffset = i;
        tokens.push_back(std::move(token));
    }
    // The end token is always the last in the list, so Parser can peek without a bounds check.
    Token end;
    end.offset = end.endOffset = text.size();
    tokens.push_back(end);
    return tokens;
}

std::string describe(const Token& token) {
    switch (token.kind) {
        case Token::Kind::end:
            return "end of requirement";
        case Token::Kind::string:
            return "\"" + token.text + "\" at offset " + std::to_string(token.offset);
        default:
            return "'" + token.text + "' at offset " + std::to_string(token.offset);
    }
}

// The parse methods follow the precedence levels, each consuming the tokens of its construct and
// leaving next_ at the first one after it. The text must outlive the parser, because text_ is a
// view; nodes hold copies.
class Parser {
  public:
    explicit Parser(std::string_view text) : text_(text), tokens_(tokenize(text)) {}

    NodePtr parseAll() {
        if (peek().kind == Token::Kind::end) throw RequirementError("empty requirement");
        NodePtr node = parseOr(0);
        // parseOr stops at the first token it cannot use, so a leftover such as a stray ')' has to
        // be caught here.
        if (peek().kind != Token::Kind::end) {
            throw RequirementError("expected 'and', 'or' or the end, found " + describe(peek()));
        }
        return node;
    }

  private:
    const Token& peek() const { return tokens_[next_]; }
    const Token& take() {
        const Token& token = tokens_[next_];
        // next_ never moves past the end token, which keeps peek valid however often take is
        // called. The returned reference stays good because tokens_ is not changed after
        // construction.
        if (token.kind != Token::Kind::end) ++next_;
        return token;
    }
    bool isWord(std::string_view word) const {
        return peek().kind == Token::Kind::word && peek().text == word;
    }
    bool isSymbol(char symbol) const {
        return peek().kind == Token::Kind::symbol && peek().text[0] == symbol;
    }
    void expectSymbol(char symbol, std::string_view context) {
        if (!isSymbol(symbol)) {
            throw RequirementError("expected '" + std::string(1, symbol) + "' " +
                                   std::string(context) + ", found " + describe(peek()));
        }
        take();
    }
    std::size_t lastEnd() const { return next_ == 0 ? 0 : tokens_[next_ - 1].endOffset; }

    // Call this once the last token of the construct is taken: the source runs from start to the
    // end of that token, without trailing spaces. In !(a or b) and c, with letters standing for
    // terms, the '!' node gets the source !(a or b).
    NodePtr make(auto term, std::size_t start) const {
        auto node = std::make_shared<Requirement::Node>();
        node->term = std::move(term);
        node->source = std::string(text_.substr(start, lastEnd() - start));
        return node;
    }

    // Builds to the left: a or b or c becomes (a or b) or c, and both nodes share start, so their
    // sources are "a or b" and the whole. Since each side is a full parseAnd, a or b and c groups
    // as a or (b and c).
    NodePtr parseOr(int depth) {
        const std::size_t start = peek().offset;
        NodePtr left = parseAnd(depth);
        while (isWord("or")) {
            take();
            NodePtr right = parseAnd(depth);
            left = make(OrTerm{left, right}, start);
        }
        return left;
    }

    NodePtr parseAnd(int depth) {
        const std::size_t start = peek().offset;
        NodePtr left = parseUnary(depth);
        while (isWord("and")) {
            take();
            NodePtr right = parseUnary(depth);
            left = make(AndTerm{left, right}, start);
        }
        return left;
    }

    NodePtr parseUnary(int depth) {
        // Each '!' and each '(' costs one level. 63 of them may enclose a term, which is then
        // parsed at depth 63; a 64th reaches depth 64 and throws.
        if (depth >= maxNesting) {
            throw RequirementError("requirement nests deeper than " + std::to_string(maxNesting) +
                                   " levels");
        }
        const std::size_t start = peek().offset;
        if (isSymbol('!')) {
            take();
            NodePtr operand = parseUnary(depth + 1);
            return make(NotTerm{operand}, start);
        }
        if (isSymbol('(')) {
            take();
            NodePtr inner = parseOr(depth + 1);
            expectSymbol(')', "to close the parenthesis at offset " + std::to_string(start));
            // Parentheses add no node; they only shape the tree, and the source of an enclosing
            // node still includes them.
            return inner;
        }
        return parseTerm();
    }

    NodePtr parseTerm() {
        // The count runs over the whole text, nested groups included: the 1024th term passes and
        // the 1025th throws. A chain of 1024 terms leans left through 1023 nodes, which is how
        // deep evaluating it recurses.
        if (++terms_ > maxTerms) {
            throw RequirementError("requirement has more than " + std::to_string(maxTerms) +
                                   " terms");
        }
        const Token& first = peek();
        const std::size_t start = first.offset;
        if (first.kind != Token::Kind::word) {
            throw RequirementError("expected a term, found " + describe(first));
        }
        if (first.text == "anchor") {
            take();
            if (!isWord("apple")) {
                throw RequirementError("unknown anchor " + describe(peek()) +
                                       "; only 'anchor apple generic' and 'anchor apple' exist");
            }
            take();
            if (isWord("generic")) take();
            return make(AnchorTerm{}, start);
        }
        if (first.text == "certificate") {
            take();
            return parseCertificate(start);
        }
        if (first.text == "identifier") {
            take();
            if (isSymbol('=')) take();
            IdentifierTerm term{parseValue("after 'identifier'")};
            return make(std::move(term), start);
        }
        throw RequirementError("unknown term " + describe(first));
    }

    std::string parseValue(std::string_view context) {
        const Token& token = peek();
        if (token.kind != Token::Kind::word && token.kind != Token::Kind::string) {
            throw RequirementError("expected a value " + std::string(context) + ", found " +
                                   describe(token));
        }
        return take().text;
    }

    Position parsePosition() {
        const Token& token = peek();
        Position position;
        if (token.kind == Token::Kind::word && token.text == "leaf") {
            position.kind = Position::Kind::leaf;
        } else if (token.kind == Token::Kind::word && token.text == "root") {
            position.kind = Position::Kind::root;
        } else if (token.kind == Token::Kind::word && !token.text.empty() &&
                   token.text.size() <= 6 &&
                   token.text.find_first_not_of("0123456789") == std::string::npos) {
            // At most six digits reach stoul, so it cannot overflow; 999999 is the largest index.
            // Whether the chain is that long is only known at evaluation.
            position.index = std::stoul(token.text);
        } else {
            throw RequirementError(
                "expected a certificate position (a number, leaf or root), found " +
                describe(token));
        }
        take();
        return position;
    }

    NodePtr parseCertificate(std::size_t start) {
        const Position position = parsePosition();
        expectSymbol('[', "after the certificate position");
        const Token& keyToken = peek();
        if (keyToken.kind != Token::Kind::word) {
            throw RequirementError("expected field.OID or subject.ATTRIBUTE, found " +
                                   describe(keyToken));
        }
        const std::string key = take().text;
        expectSymbol(']', "after " + key);
        // Only the first dot splits: field.1.2.840 gives the kind field and the name 1.2.840. With
        // no dot, kind is the whole key and name is empty, which both branches below reject.
        const std::size_t dot = key.find('.');
        const std::string kind = key.substr(0, dot);
        const std::string name = dot == std::string::npos ? std::string() : key.substr(dot + 1);
        if (kind == "field") {
            if (!isObjectIdentifier(name)) {
                throw RequirementError("'" + name + "' in '" + key +
                                       "' is no dotted object identifier");
            }
            // The word is optional, since presence is the sole test a field offers. An '=' gets
            // its own message below instead of surfacing later as an unexpected token.
            if (isWord("exists")) take();
            if (isSymbol('=')) {
                throw RequirementError("comparing the value of " + key + " is not supported");
            }
            return make(ExtensionTerm{position, name}, start);
        }
        if (kind == "subject") {
            bool known = false;
            for (std::string_view attribute : subjectAttributes)
                known = known || attribute == name;
            if (!known) {
                throw RequirementError("unknown subject attribute '" + name + "' in '" + key + "'");
            }
            // A missing value means the attribute need only be present. Unlike a field, a bare
            // subject key is not enough: either 'exists' or '=' must follow.
            SubjectTerm term{position, name, std::nullopt};
            if (isWord("exists")) {
                take();
            } else {
                expectSymbol('=', "or 'exists' after " + key);
                term.value = parseValue("after '='");
            }
            return make(std::move(term), start);
        }
        throw RequirementError("unknown certificate key '" + key +
                               "'; expected field.OID or subject.ATTRIBUTE");
    }

    static bool isObjectIdentifier(const std::string& text) {
        if (text.empty() || text.front() == '.' || text.back() == '.' ||
            text.find("..") != std::string::npos ||
            text.find_first_not_of("0123456789.") != std::string::npos ||
            text.find('.') == std::string::npos) {
            return false;
        }
        // The 1 allows only the numeric form, no registered names. OpenSSL catches what the tests
        // above cannot, such as 9.1, whose first number may not exceed 2.
        ASN1_OBJECT* object = OBJ_txt2obj(text.c_str(), 1);
        if (!object) {
            // A rejected identifier leaves entries in this thread's error queue, which a later
            // describeFailure would otherwise report as its own cause.
            ERR_clear_error();
            return false;
        }
        ASN1_OBJECT_free(object);
        return true;
    }

    std::string_view text_;
    std::vector<Token> tokens_;
    std::size_t next_ = 0;
    std::size_t terms_ = 0;
};

// Serves one evaluation and holds references to the code and the anchors, so both must outlive it.
class Evaluator {
  public:
    Evaluator(const SigningInfo& code, const AnchorStore& anchors)
        : code_(code), anchors_(anchors) {}

    Requirement::Evaluation run(const Requirement::Node& node) {
        // visit picks the evaluate overload for the term; those for '!', 'and' and 'or' call run
        // again on their operands.
        return std::visit([&](const auto& term) { return evaluate(term, node); }, node.term);
    }

  private:
    using Evaluation = Requirement::Evaluation;

    static Evaluation holds() { return {true, {}}; }
    static Evaluation fails(std::string reason) { return {false, std::move(reason)}; }

    // Verifies at most once per Evaluator, and not at all when no term asks, as with a lone
    // identifier term. Once set, chain_ is not replaced, so the pointers that certificateAt hands
    // out into it stay valid.
    const AnchorStore::ChainCheck& chain() {
        if (!chain_) chain_ = anchors_.verify(code_.certificates);
        return *chain_;
    }

    Evaluation evaluate(const AnchorTerm&, const Requirement::Node&) {
        const auto& check = chain();
        return check.trusted ? holds() : fails(check.error);
    }

    // The certificate a term talks about, or why there is none to look at.
    std::variant<const Certificate*, std::string> certificateAt(const Position& position,
                                                                const std::string& source) {
        // An untrusted chain offers no certificate, so a field or subject term fails with the
        // chain's error. front and back below also rely on a trusted chain not being empty.
        const auto& check = chain();
        if (!check.trusted) return source + " cannot hold: " + check.error;
        const auto& certs = check.chain;
        switch (position.kind) {
            case Position::Kind::leaf:
                return &certs.front();
            case Position::Kind::root:
                return &certs.back();
            case Position::Kind::index:
                break;
        }
        // A chain of 3 has the indexes 0 to 2; asking for 3 is a failed term with a reason, not an
        // exception.
        if (position.index >= certs.size()) {
            return source + " does not hold: the chain has only " + std::to_string(certs.size()) +
                   " certificates";
        }
        return &certs[position.index];
    }

    Evaluation evaluate(const ExtensionTerm& term, const Requirement::Node& node) {
        auto found = certificateAt(term.position, node.source);
        if (auto* reason = std::get_if<std::string>(&found)) return fails(*reason);
        const Certificate& cert = *std::get<const Certificate*>(found);
        if (cert.hasExtension(term.oid)) return holds();
        return fails(node.source + " does not hold: " + cert.subjectLine() +
                     " carries no extension " + term.oid);
    }

    Evaluation evaluate(const SubjectTerm& term, const Requirement::Node& node) {
        auto found = certificateAt(term.position, node.source);
        if (auto* reason = std::get_if<std::string>(&found)) return fails(*reason);
        const Certificate& cert = *std::get<const Certificate*>(found);
        const auto values = cert.subjectValues(term.attribute);
        if (values.empty()) {
            return fails(node.source + " does not hold: " + cert.subjectLine() + " has no " +
                         term.attribute);
        }
        if (!term.value) return holds();
        // An attribute can have several values. One exact, case-sensitive match is enough; the
        // refusal quotes only the first value.
        for (const auto& value : values) {
            if (value == *term.value) return holds();
        }
        return fails(node.source + " does not hold: the " + term.attribute + " is \"" +
                     values.front() + "\"");
    }

    Evaluation evaluate(const IdentifierTerm& term, const Requirement::Node& node) {
        if (code_.identifier == term.value) return holds();
        return fails(node.source + " does not hold: the identifier is \"" + code_.identifier +
                     "\"");
    }

    Evaluation evaluate(const NotTerm& term, const Requirement::Node& node) {
        const Evaluation inner = run(*term.operand);
        if (!inner.satisfied) return holds();
        return fails(node.source + " does not hold: " + term.operand->source + " holds");
    }

    Evaluation evaluate(const AndTerm& term, const Requirement::Node&) {
        Evaluation left = run(*term.left);
        // The right side is skipped once the left fails, so the reason names the first failure
        // from the left.
        if (!left.satisfied) return left;
        return run(*term.right);
    }

    Evaluation evaluate(const OrTerm& term, const Requirement::Node&) {
        Evaluation left = run(*term.left);
        if (left.satisfied) return left;
        Evaluation right = run(*term.right);
        if (right.satisfied) return right;
        // Both reasons are kept, since either side would have sufficed. When a or b or c fails
        // throughout, the three reasons come out in order, joined by "; and ".
        return fails(left.reason + "; and " + right.reason);
    }

    const SigningInfo& code_;
    const AnchorStore& anchors_;
    std::optional<AnchorStore::ChainCheck> chain_;
};

}  // namespace

Requirement::Requirement(std::string text, std::shared_ptr<const Node> root)
    : text_(std::move(text)), root_(std::move(root)) {}

Requirement Requirement::parse(std::string_view text) {
    Parser parser(text);
    NodePtr root = parser.parseAll();
    return Requirement(std::string(text), std::move(root));
}

Requirement::Evaluation Requirement::evaluate(const SigningInfo& code,
                                              const AnchorStore& anchors) const {
    // A fresh Evaluator for each call means no chain result carries over to another code or anchor
    // store.
    Evaluator evaluator(code, anchors);
    return evaluator.run(*root_);
}

}  // namespace platform::codesign
