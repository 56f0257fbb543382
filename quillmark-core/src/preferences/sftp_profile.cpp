#include "quillmark/preferences/sftp_profile.hpp"

#include "quillmark/base/unicode_text.hpp"

namespace quillmark {

bool sftp_profile_is_valid(const SftpProfile& profile) {
    return !trim_unicode(profile.name).empty() && profile.name.size() <= 80 && !trim_unicode(profile.host).empty() &&
           !trim_unicode(profile.username).empty() && profile.port != 0 && profile.root.starts_with('/') &&
           profile.root.find('\0') == std::string::npos;
}

}  // namespace quillmark
