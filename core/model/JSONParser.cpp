#include "core/model/JSONParser.h"

#include <string>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/model/DecodingError.h"

namespace model {

namespace {

// Builds the document from the parser's events without recursion. Only the innermost open
// container grows, so the pointers to the open containers stay valid while they are filled.
class Builder {
  public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    explicit Builder(std::size_t maximumDepth) : maximumDepth_(maximumDepth) {}

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool value) { return put(Json(value)); }
    bool number_integer(number_integer_t value) { return put(Json(value)); }
    bool number_unsigned(number_unsigned_t value) { return put(Json(value)); }
    bool number_float(number_float_t value, const string_t&) { return put(Json(value)); }
    bool string(string_t& value) { return put(Json(std::move(value))); }
    bool binary(binary_t&) { return fail("binary values are not JSON"); }

    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(string_t& name) {
        if (discarding_) return true;
        Frame& frame = frames_.back();
        if (isDuplicate(frame, name)) {
            // The first occurrence wins: skip the whole value that follows.
            discarding_ = true;
            discardDepth_ = 0;
            return true;
        }
        pendingKey_ = std::move(name);
        return true;
    }

    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& e) {
        (void)position;
        return fail(e.what());
    }

    Json takeRoot() { return std::move(root_); }
    const std::string& error() const { return error_; }

  private:
    struct Frame {
        Json* container;
        // An object's members are gathered here and moved into the object when it closes: the
        // object's own storage holds constant keys, which it would copy each time it grows.
        std::vector<std::pair<std::string, Json>> members;
        // Member names seen so far, kept only once an object grows past a few members; small
        // objects are searched directly.
        std::unordered_set<std::string> names;
    };
    static constexpr std::size_t smallObject = 16;

    bool fail(std::string message) {
        // The parser quotes the offending token, which may be a hundred megabytes long.
        constexpr std::size_t longest = 300;
        if (message.size() > longest) message = message.substr(0, longest) + "...";
        error_ = "The given data was not valid JSON. " + std::move(message);
        return false;
    }

    bool isDuplicate(Frame& frame, const std::string& name) {
        const auto& members = frame.members;
        if (members.size() < smallObject) {
            for (const auto& member : members) {
                if (member.first == name) return true;
            }
            return false;
        }
        if (frame.names.empty()) {
            for (const auto& member : members)
                frame.names.insert(member.first);
        }
        return !frame.names.insert(name).second;
    }

    Json* insert(Json&& value) {
        if (frames_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Json* parent = frames_.back().container;
        if (parent->is_array()) {
            auto& elements = parent->get_ref<Json::array_t&>();
            elements.push_back(std::move(value));
            return &elements.back();
        }
        auto& members = frames_.back().members;
        members.emplace_back(std::move(pendingKey_), std::move(value));
        return &members.back().second;
    }

    bool put(Json&& value) {
        if (discarding_) {
            if (discardDepth_ == 0) discarding_ = false;
            return true;
        }
        insert(std::move(value));
        return true;
    }

    bool open(Json&& container) {
        if (++depth_ > maximumDepth_) {
            return fail("Too many nested arrays or dictionaries (more than " +
                        std::to_string(maximumDepth_) + " levels).");
        }
        if (discarding_) {
            ++discardDepth_;
            return true;
        }
        frames_.push_back(Frame{insert(std::move(container)), {}, {}});
        return true;
    }

    bool close() {
        --depth_;
        if (discarding_) {
            if (--discardDepth_ == 0) discarding_ = false;
            return true;
        }
        Frame& frame = frames_.back();
        if (frame.container->is_object()) {
            auto& object = frame.container->get_ref<Json::object_t&>();
            object.reserve(frame.members.size());
            for (auto& [name, value] : frame.members) {
                object.emplace_back(std::move(name), std::move(value));
            }
        }
        frames_.pop_back();
        return true;
    }

    std::size_t maximumDepth_;
    std::size_t depth_ = 0;
    Json root_;
    std::vector<Frame> frames_;
    std::string pendingKey_;
    bool discarding_ = false;
    std::size_t discardDepth_ = 0;
    std::string error_;
};

}  // namespace

Json JSONParser::parse(std::string_view bytes, std::size_t maximumDepth) {
    Builder builder(maximumDepth);
    const bool ok = Json::sax_parse(bytes.begin(), bytes.end(), &builder,
                                    nlohmann::detail::input_format_t::json, true);
    if (!ok) {
        std::string message = builder.error();
        if (message.empty()) message = "The given data was not valid JSON.";
        throw DecodingError(DecodingError::Kind::valueNotAcceptable, {}, std::move(message));
    }
    return builder.takeRoot();
}

}  // namespace model
