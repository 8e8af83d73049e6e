// The texts the string table must give, per stored language, written out
// again here so that a slip in the resource script shows.
#pragma once

#include <windows.h>

namespace oldscan {
namespace test {

// Holds the wording that the string table and the dialogs are compared with, as named English
// constants and one table row per stored language. The string table test walks every row and reads
// that language's entries straight from the resources. The dialog tests instead pick a single row
// through TextsOf, by the table a session must show. Rows reuse the English constants where a
// language has the English wording, so a change to one of them alters the expectation for each row
// that names it.
const wchar_t ENGLISH_104[] =
    L"You currently have another version of Quillon Streamer installed.\nDo you want to remove it and install the new version?";
const wchar_t ENGLISH_105[] = L"Welcome to Quillon Streamer!";
const wchar_t ENGLISH_119[] =
    L"You currently have multiple Quillon Streamers installed. Do you want to remove them and install the new "
    L"version? Your settings will be retained.";
const wchar_t ENGLISH_120[] = L"You currently have a newer version of Quillon Streamer installed.";
// Not part of LanguageTexts: the package error dialog must show this English wording in every
// session language, while its button is translated.
const wchar_t CODES_MISSING_MESSAGE[] =
    L"Can't get PRODUCTID and UPGRADEID from iss file.\nPlease check iss file again.";

// Rows are filled by position and all the texts have the same type, so two swapped texts still
// compile and only show up as failing comparisons.
struct LanguageTexts {
    // 22 is Portuguese without a region; Brazilian Portuguese, 1046, is 1024 + 22.
    LANGID language;     // as stored in the resources
    // Also expected on the IDCANCEL button of dialogs that have only a notice to close.
    const wchar_t* ok;   // 113
    // Expected on the IDOK button of the another-version dialog, where the several-versions dialog
    // has the ok text.
    const wchar_t* next; // 114
    const wchar_t* cancel;  // 115
    const wchar_t* question;  // 104
    // ENGLISH_120 in every row but 22 and 1049; the dialog test relies on those two differing from
    // it.
    const wchar_t* newerNotice;  // 120
    const wchar_t* welcome;  // 105
    const wchar_t* severalQuestion;  // 119
};

// Comparisons are exact, so the space before some line breaks and the double space in the Italian
// question count. Keep English fourth, because TextsOf falls back to it by index.
const LanguageTexts STORED_LANGUAGES[] = {
    {22, L"OK", L"Continuar", L"Cancelar",
     L"No momento, você tem uma outra versão do Quillon Streamer instalada. \nVocê deseja remover e instalar a nova versão?",
     L"Você instalou uma nova versão do Quillon Streamer.",
     L"Bem-vindo ao Quillon Streamer!",
     L"Você atualmente tem vários Quillon Streamer instalados. Você deseja removê-los e instalar a nova versão? Suas configurações serão retidas."},
    {1028, L"確定", L"繼續", L"取消", L"您目前安裝了其他版本的 Quillon Streamer。\n是否要移除並安裝新版本？", ENGLISH_120,
     L"歡迎使用 Quillon Streamer！",
     L"您目前安裝了多個版本的 Quillon Streamer。是否要移除並安裝新版本？您的設定將會被保留。"},
    {1031, L"OK", L"Fortfahren", L"Abbrechen",
     L"Sie haben derzeit eine andere Version von Quillon Streamer installiert. \nMöchten Sie diese entfernen und die neue Version installieren?",
     ENGLISH_120,
     L"Willkommen bei Quillon Streamer!",
     L"Sie haben derzeit mehrere Quillon Streamer installiert. Möchten Sie diese entfernen und die neue Version installieren? Ihre Einstellungen werden beibehalten."},
    {1033, L"OK", L"Continue", L"Cancel", ENGLISH_104, ENGLISH_120,
     ENGLISH_105,
     ENGLISH_119},
    {1036, L"OK", L"Continuer", L"Annuler",
     L"Vous avez actuellement une autre version de Quillon Streamer installée. \nVoulez-vous la désinstaller et installer la nouvelle version ?",
     ENGLISH_120,
     L"Bienvenue à Quillon Streamer !",
     L"Vous avez actuellement plusieurs Quillon Streamer installés. Voulez-vous les supprimer et installer la nouvelle version ? Vos paramètres seront sauvegardés."},
    {1040, L"OK", L"Continua", L"Annulla",
     L"Attualmente hai Quillon Streamer installato. \nVuoi rimuoverlo ed installare la  nuova versione?", ENGLISH_120,
     L"Benvenuto a Quillon Streamer!",
     L"Hai correntemente installa multipli Quillon Streamer. Vuoi rimuoverli ed installare la nuova versione? Le tue impostazioni saranno conservate."},
    {1041, L"OK", L"続行", L"キャンセル",
     L"現在他のバージョンのQuillon Streamerがインストールされています。\n削除して新しいバージョンをインストールしますか？", ENGLISH_120,
     L"Quillon Streamer へようこそ！",
     L"現在複数の Quillon Streamer がインストールされています。これらを削除して新しいバージョンをインストールしますか？設定は保持されます。"},
    {1042, L"확인", L"계속", L"취소",
     L"최근에 다른 버전의 Quillon Streamer가 설치되었습니다. \n이것을 삭제하고 새로운 버전을 설치하시겠습니까?", ENGLISH_120,
     L"Quillon Streamer 시작!",
     L"현재 여러 개의 Quillon Streamer가 설치되어 있습니다. 이들을 제거하고 새 버전을 설치하시겠습니까? 설정은 유지됩니다."},
    {1049, L"ОК", L"Продолжить", L"Отмена",
     L"На компьютере уже установлена другая версия Quillon Streamer.\nУдалить ее и установить новую версию?",
     L"Более новая версия Quillon Streamer уже установлена.",
     L"Вас приветствует Quillon Streamer!",
     L"На компьютере установлено несколько версий Quillon Streamer. Удалить их и установить новую версию? Настройки будут сохранены."},
    {2052, L"确定", L"继续", L"取消", L"您当前安装了另一个版本的Quillon Streamer。\n您要移除并安装新版本？", ENGLISH_120,
     L"欢迎使用 Quillon Streamer！",
     L"您当前安装了多版 Quillon Streamer。您要移除并安装新版本？将会保留您的设定。"},
    {3082, L"Aceptar", L"Continuar", L"Cancelar",
     L"Actualmente tiene otra versión de Quillon Streamer instalada. \n¿Quiere eliminarla e instalar la nueva versión?",
     ENGLISH_120,
     L"¡Bienvenido a Quillon Streamer!",
     L"Ya tiene varios Quillon Streamers instalados actualmente. ¿Quiere eliminarlos e instalar la nueva versión? Su configuración se mantendrá."},
};

// Matches the whole id, with no step from a region to its base language: 1046 does not find row 22
// and gets English, so callers pass the id of the stored table. The reference stays valid because
// the table is static.
inline const LanguageTexts& TextsOf(LANGID language)
{
    for (const LanguageTexts& texts : STORED_LANGUAGES) {
        if (texts.language == language) {
            return texts;
        }
    }
    // Index 3 is 1033, after 22, 1028 and 1031; a row inserted before it would silently change the
    // fallback.
    return STORED_LANGUAGES[3];
}

}  // namespace test
}  // namespace oldscan
