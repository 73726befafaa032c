#include "alphabets.h"

#include <array>
#include <utility>

namespace zv {
namespace {

constexpr std::string_view kSerbian = "абвгдђежзијклљмнњопрстћуфхцчџшčćđšž";

// The small letters of each alphabet; a capital that has no small form of its own (Turkish İ,
// whose small form is the ASCII i) stands there too.
constexpr std::array<std::pair<std::string_view, std::string_view>, 40> kAlphabets = {{
    {"ar", "ءآأؤإئابةتثجحخدذرزسشصضطظعغفقكلمنهوىي"},
    {"az", "çəğıöşüİ"},
    {"be", "абвгдеёжзійклмнопрстуўфхцчшыьэюя"},
    {"bg", "абвгдежзийклмнопрстуфхцчшщъьюя"},
    {"bs", kSerbian},
    {"ca", "àçèéíïòóúü"},
    {"cs", "áčďéěíňóřšťúůýž"},
    {"da", "æøåé"},
    {"de", "äöüß"},
    {"el", "αβγδεζηθικλμνξοπρσςτυφχψωάέήίόύώϊϋΐΰ"},
    {"es", "áéíñóúü"},
    {"et", "äöõüšž"},
    {"eu", "ñ"},
    {"fi", "äöåšž"},
    {"fr", "àâæçéèêëîïôœùûüÿ"},
    {"ga", "áéíóú"},
    {"gl", "áéíñóú"},
    {"he", "אבגדהוזחטיךכלםמןנסעףפץצקרשת"},
    {"hr", "čćđšž"},
    {"hu", "áéíóöőúüű"},
    {"is", "áðéíóúýþæö"},
    {"it", "àèéìíîòóùú"},
    {"lt", "ąčęėįšųūž"},
    {"lv", "āčēģīķļņšūž"},
    {"mk", "абвгдѓежзѕијклљмнњопрстќуфхцчџш"},
    {"nb", "æøåéèêóòô"},
    {"nl", "éëïöüèáóú"},
    {"nn", "æøåéèêóòô"},
    {"no", "æøåéèêóòô"},
    {"pl", "ąćęłńóśźż"},
    {"pt", "áâãàçéêíóôõú"},
    {"ro", "ăâîșțşţ"},
    {"ru", "абвгдеёжзийклмнопрстуфхцчшщъыьэюя"},
    {"sk", "áäčďéíĺľňóôŕšťúýž"},
    {"sl", "čšž"},
    {"sq", "çë"},
    {"sr", kSerbian},
    {"sv", "åäöé"},
    {"tr", "çğıöşüİ"},
    {"uk", "абвгґдеєжзиіїйклмнопрстуфхцчшщьюя"},
}};

}  // namespace

std::string_view AlphabetBeyondAscii(std::string_view language) {
  for (const auto& [name, letters] : kAlphabets) {
    if (name == language) return letters;
  }
  return {};
}

}  // namespace zv
