/*
 * Moves SFTP profiles between the text fields of a form, typed profiles and the list of saved
 * ones. Loading fills the fields from a profile, or only the blanks when there is none. Reading
 * goes the other way: it trims the text, parses the port, rebuilds the login method and returns
 * either a checked profile or a message to show. Storing then takes such a profile and decides by
 * selection and name whether it replaces an entry or is appended.
 */
#include "quillmark/remote/sftp_profile_form.hpp"

#include <charconv>
#include <limits>
#include <variant>

#include "quillmark/base/unicode_text.hpp"

namespace quillmark {

namespace {

std::string trimmed(std::string_view text) { return std::string(trim_unicode(text)); }

std::optional<std::uint16_t> parse_port(std::string_view text) {
    text = trim_unicode(text);
    // std::from_chars accepts no plus sign, so one is dropped here: "+22" gives 22, while "++22"
    // still fails.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint16_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: "65536" fails with a range error, and "22a" parses as 22 but stops
    // before the end of the text.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

void load_sftp_profile_into_form(SftpProfileForm& form, const SftpProfile* profile) {
    if (profile == nullptr) {
        // Without a profile only blank fields get defaults, so text already typed into the port or
        // root survives.
        if (form.port.empty()) form.port = "22";
        if (form.root.empty()) form.root = "/";
        return;
    }
    form.profile_name = profile->name;
    form.host = profile->host;
    form.username = profile->username;
    form.root = profile->root;
    form.port = std::to_string(profile->port);
    form.host_key = profile->host_key_sha256.value_or("");
    const auto* key = std::get_if<SftpPrivateKeyLogin>(&profile->authentication);
    form.key_path = key != nullptr ? key->path.string() : std::string();
    form.authentication = profile->authentication;
}

void clear_sftp_profile_form(SftpProfileForm& form) {
    form.profile_name.clear();
    form.host.clear();
    form.username.clear();
    form.host_key.clear();
    form.port = "22";
    form.root = "/";
}

std::expected<SftpProfile, std::string> read_sftp_profile_form(const SftpProfileForm& form) {
    const auto port = parse_port(form.port);
    if (!port) return std::unexpected(std::string(sftp_port_message));
    SftpAuthentication authentication = form.authentication;
    // The path comes from the form's text field, not from the copy inside form.authentication,
    // which may still hold the path loaded earlier.
    if (std::holds_alternative<SftpPrivateKeyLogin>(authentication)) {
        const std::string path = trimmed(form.key_path);
        if (path.empty()) return std::unexpected(std::string(sftp_key_path_message));
        authentication = SftpPrivateKeyLogin{path};
    }
    const std::string host_key = trimmed(form.host_key);
    SftpProfile profile{trimmed(form.profile_name),
                        trimmed(form.host),
                        *port,
                        trimmed(form.username),
                        trimmed(form.root),
                        host_key.empty() ? std::nullopt : std::optional<std::string>(host_key),
                        std::move(authentication)};
    if (auto failure = check_sftp_profile(profile)) return std::unexpected(sftp_error_text(*failure));
    return profile;
}

std::optional<std::string> read_remote_file_field(std::string_view text) {
    std::string name = trimmed(text);
    if (!is_normalized_remote_name(name)) return std::nullopt;
    return name;
}

std::expected<std::size_t, std::string> store_sftp_profile(std::vector<SftpProfile>& profiles,
                                                           std::optional<std::size_t> selected, SftpProfile profile) {
    // A stale index past the end counts as no selection, so the name alone decides below.
    if (selected && *selected >= profiles.size()) selected.reset();
    std::optional<std::size_t> same_name;
    for (std::size_t i = 0; !same_name && i < profiles.size(); ++i) {
        if (profiles[i].name == profile.name) same_name = i;
    }
    std::size_t index = profiles.size();
    if (selected) {
        // The selection is renamed only to a name no other profile has: two of one name could not
        // be told apart, and the other one would be lost on the next save over it.
        if (same_name && *same_name != *selected) {
            return std::unexpected("Another profile is already named '" + profile.name + "'; choose another name");
        }
        index = *selected;
    } else if (same_name) {
        index = *same_name;
    }
    // With names A, B, C and no selection, D keeps index 3 and is appended, while B gets index 1
    // and is overwritten. With index 1 selected, D renames B in place and A is refused above.
    if (index == profiles.size()) {
        profiles.push_back(std::move(profile));
    } else {
        profiles[index] = std::move(profile);
    }
    return index;
}

}  // namespace quillmark
