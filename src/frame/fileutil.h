// Small file-name and file-size helpers shared by the windows and the transfer module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace duduved {

// The name with its extension replaced: the extension begins at the first "." after the last
// "/" and all of it goes ("liste.dic.bak" gives "liste.txt"); a name without one gets "." and the
// extension. `extension` is given without a dot.
std::string ReplaceExtension(const std::string& name, const std::string& extension);

// Size of a file in bytes, read without asking for write access; 0 when it cannot be had
// (no such file, a folder, no access).
int64_t FileSizeBytes(const std::string& name);

// What follows the last "/" of a path (the whole path when there is none).
std::string FileNamePart(const std::string& path);

// The stored form of a password: "z", every byte plus its position (from 1) modulo 256, "2";
// cut to its first 255 bytes. A password of up to 253 bytes comes back whole.
std::string ScramblePassword(const std::string& password);

// The longest password the settings file keeps whole. Both shapes of its value take two bytes
// more than the password ("z" and "2" around the scrambled bytes; "~" and one digit more than
// there are bytes), and a value holds at most 255 bytes.
inline constexpr size_t kMaxPasswordBytes = 253;

// Whether `password` (program text bytes) is kept whole by the settings file. The places where a
// password to be stored is entered refuse one that is not, rather than have it cut.
bool PasswordFitsStoredForm(const std::string& password);

// The password of a stored form: the first and the last byte are dropped unexamined, every
// remaining byte minus its position modulo 256.
std::string UnscramblePassword(const std::string& stored);

// The value a stored form is kept under in the settings file. A form free of NUL, CR and LF whose
// first and last bytes lie above 0x20 (loading trims those; only a form cut at 255 bytes can end
// in one) is its own value. Any other form, which the settings file could not hold, becomes "~"
// followed by its inner bytes (without the two wrapper bytes) written as one number in a digit
// alphabet free of those bytes; see README.md. The value is at most 255 bytes.
std::string PasswordSettingValue(const std::string& stored);

// The stored form of a settings value; inverts PasswordSettingValue. A value that is not a
// valid "~" number (a password typed by hand, say) is taken as a stored form unchanged.
std::string StoredPasswordOfSetting(const std::string& value);

}  // namespace duduved
