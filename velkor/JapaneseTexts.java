package velkor;

import java.util.Locale;
import javax.swing.JComponent;
import javax.swing.UIManager;

/**
 * The toolkit's own texts in the editor's language whatever the system's locale: the buttons
 * and titles of message and input boxes and the file chooser's labels. The texts the editor's
 * boxes show are set here; every other component text follows the Japanese locale the
 * components are given, where the runtime carries its Japanese texts.
 */
final class JapaneseTexts {
    /** Key and text pairs; a mnemonic is the key code as text, "0" for none. */
    private static final String[][] TEXTS = {
        {"OptionPane.okButtonText", "OK"},
        {"OptionPane.okButtonMnemonic", "0"},
        {"OptionPane.yesButtonText", "はい(Y)"},
        {"OptionPane.yesButtonMnemonic", "89"},
        {"OptionPane.noButtonText", "いいえ(N)"},
        {"OptionPane.noButtonMnemonic", "78"},
        {"OptionPane.cancelButtonText", "キャンセル"},
        {"OptionPane.cancelButtonMnemonic", "0"},
        {"OptionPane.titleText", "選択"},
        {"OptionPane.messageDialogTitle", "メッセージ"},
        {"OptionPane.inputDialogTitle", "入力"},
        {"FileChooser.openButtonText", "開く(O)"},
        {"FileChooser.openButtonMnemonic", "79"},
        {"FileChooser.openButtonToolTipText", "選んだファイルを開きます"},
        {"FileChooser.saveButtonText", "保存(S)"},
        {"FileChooser.saveButtonMnemonic", "83"},
        {"FileChooser.saveButtonToolTipText", "選んだファイルに保存します"},
        {"FileChooser.cancelButtonText", "キャンセル"},
        {"FileChooser.cancelButtonMnemonic", "0"},
        {"FileChooser.cancelButtonToolTipText", "ファイルを選ばずに閉じます"},
        {"FileChooser.openDialogTitleText", "開く"},
        {"FileChooser.saveDialogTitleText", "名前を付けて保存"},
        {"FileChooser.lookInLabelText", "場所(I):"},
        {"FileChooser.lookInLabelMnemonic", "73"},
        {"FileChooser.saveInLabelText", "保存先(I):"},
        {"FileChooser.fileNameLabelText", "ファイル名(N):"},
        {"FileChooser.fileNameLabelMnemonic", "78"},
        {"FileChooser.filesOfTypeLabelText", "ファイルの種類(T):"},
        {"FileChooser.filesOfTypeLabelMnemonic", "84"},
        {"FileChooser.acceptAllFileFilterText", "すべてのファイル"},
        {"FileChooser.upFolderToolTipText", "1つ上のフォルダ"},
        {"FileChooser.upFolderAccessibleName", "上へ"},
        {"FileChooser.homeFolderToolTipText", "ホーム"},
        {"FileChooser.homeFolderAccessibleName", "ホーム"},
        {"FileChooser.newFolderToolTipText", "新しいフォルダを作ります"},
        {"FileChooser.newFolderAccessibleName", "新しいフォルダ"},
        {"FileChooser.listViewButtonToolTipText", "一覧"},
        {"FileChooser.listViewButtonAccessibleName", "一覧"},
        {"FileChooser.detailsViewButtonToolTipText", "詳細"},
        {"FileChooser.detailsViewButtonAccessibleName", "詳細"},
        {"FileChooser.fileNameHeaderText", "名前"},
        {"FileChooser.fileSizeHeaderText", "サイズ"},
        {"FileChooser.fileTypeHeaderText", "種類"},
        {"FileChooser.fileDateHeaderText", "更新日時"},
        {"FileChooser.fileAttrHeaderText", "属性"},
    };

    private JapaneseTexts() {
    }

    /** Sets the texts; components made afterwards take the Japanese locale. */
    static void install() {
        JComponent.setDefaultLocale(Locale.JAPANESE);
        for (String[] t : TEXTS) {
            UIManager.put(t[0], t[1]);
        }
    }
}
