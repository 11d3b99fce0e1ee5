package velkor;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.awt.Rectangle;
import java.io.IOException;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.List;
import javax.swing.JDialog;
import javax.swing.JLabel;
import javax.swing.JOptionPane;
import javax.swing.JPanel;
import javax.swing.JTextField;
import javax.swing.border.TitledBorder;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import testsupport.Gui;
import testsupport.SaveFixture;

/** The basic information panel on a real window and image: what it shows and what it writes. */
class BasicInfoPanelGuiTest {
    private static final int TIME = 108;
    private static final int MONEY = 112;
    private static final int MISSION = 122;
    private static final int LOCATION = 101;
    private static final long STORED_TIME = 7654321;

    private static Velkor main;
    private static BasicInfoPanel panel;

    @BeforeAll
    static void openWindow() throws IOException {
        Path save = new SaveFixture().set4(0, TIME, STORED_TIME).fixChecksums().write(Paths.get("basic.sav"));
        main = Gui.get(() -> {
            Velkor v = new Velkor();
            v.setVisible(true);
            v.open(save.toFile());
            return v;
        });
        panel = main.basicPanel;
    }

    @AfterAll
    static void disposeAll() {
        Gui.disposeAll();
    }

    /** Each case starts from the same stored values, shown in the panel. */
    @BeforeEach
    void storeAndShow() {
        Gui.onEdt(() -> {
            main.writeData4(TIME, STORED_TIME);
            main.writeData4(MONEY, 123456);
            main.writeData1(MISSION, 0);
            main.writeData1(LOCATION, 7);
            panel.setData();
        });
    }

    private static String[] fields() {
        return Gui.get(() -> {
            String[] t = new String[4];
            for (int i = 0; i < 4; i++) {
                t[i] = panel.tf[i].getText();
            }
            return t;
        });
    }

    private static void type(int field, String text) {
        Gui.onEdt(() -> panel.tf[field].setText(text));
    }

    /** Runs writeData; a box it shows does not block the caller. */
    private static void writeBack() {
        Gui.later(panel::writeData);
        Gui.idle();
    }

    private static long stored(int offset) {
        return Gui.get(() -> main.readData4(offset));
    }

    private static void expectError(String title, String text) {
        JDialog d = Gui.awaitDialog(title, 10000);
        assertEquals(text, Gui.messageOf(d));
        assertEquals(JOptionPane.ERROR_MESSAGE, Gui.messageTypeOf(d));
        Gui.dismiss(d);
        Gui.idle();
    }

    private static void assertNoDialog() {
        Gui.idle();
        assertEquals(List.of(), Gui.showingTitles());
    }

    @Test
    void layout() {
        Gui.onEdt(() -> {
            assertEquals("Common", ((TitledBorder) panel.getBorder()).getTitle());
            assertEquals(null, panel.getLayout());
            JPanel grid = (JPanel) panel.getComponent(0);
            assertEquals(new Rectangle(10, 15, 210, 80), grid.getBounds());
            String[] labels = {"Time", "Money", "Mission", "現在地"};
            for (int i = 0; i < 4; i++) {
                assertEquals(labels[i], ((JLabel) grid.getComponent(2 * i)).getText());
                assertEquals(panel.tf[i], grid.getComponent(2 * i + 1));
                assertEquals(JTextField.RIGHT, panel.tf[i].getHorizontalAlignment());
                assertEquals(i != 2, panel.tf[i].isEditable());
            }
        });
    }

    @ParameterizedTest
    @CsvSource({"216000, 01:00:00", "7654321, 35:26:12", "21600000, 100:00:00", "59, 00:00:00", "0, 00:00:00"})
    void timeText(long stored, String text) {
        Gui.onEdt(() -> {
            main.writeData4(TIME, stored);
            panel.setData();
        });
        assertEquals(text, fields()[0]);
        assertEquals(text, Gui.get(() -> panel.time_old));
    }

    @Test
    void moneyMissionAndLocationAsShown() {
        Gui.onEdt(() -> {
            main.writeData4(MONEY, -1);
            main.writeData1(MISSION, 0);
            main.writeData1(LOCATION, 255);
            panel.setData();
        });
        String[] t = fields();
        assertEquals("-1", t[1]);
        assertEquals("1", t[2]);
        assertEquals("255", t[3]);
    }

    @Test
    void untouchedFieldsWriteBackWhatWasStored() {
        writeBack();
        assertNoDialog();
        assertEquals(STORED_TIME, stored(TIME), "the time is written only when its text changed");
        assertEquals(123456, stored(MONEY));
        assertEquals(7, Gui.get(() -> main.readData1(LOCATION)).intValue());
    }

    /** Time texts that are accepted, and the value they store. */
    @ParameterizedTest
    @CsvSource({"35:26:13, 7654380", "0:90:00, 324000", "'1:2:3:', 223380", "100:00:00, 21600000",
        "' 1 : 2 : 3 ', 223380"})
    void acceptedTimes(String text, long value) {
        type(0, text);
        writeBack();
        assertNoDialog();
        assertEquals(value, stored(TIME));
    }

    /** Time texts that are refused: the message, the stored time kept, the rest still written. */
    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "1:2|書式が正しくありません", "1:2:3:4|書式が正しくありません", "''|書式が正しくありません",
        "1:x:3|書式が正しくありません(1:x:3)", ":1:2|書式が正しくありません(:1:2)",
        "99999999999:0:0|時間の値が正しくありません(99999999999:0:0): 00:00:00～9942:03:14の範囲で入力してください"})
    void refusedTimes(String text, String message) {
        type(0, text);
        type(1, "42");
        writeBack();
        expectError("時間", message);
        assertNoDialog();
        assertEquals(STORED_TIME, stored(TIME));
        assertEquals(42, stored(MONEY));
    }

    @Test
    void moneyMinusOneIsFourBytesOf255() {
        type(1, "-1");
        writeBack();
        assertNoDialog();
        assertEquals(-1, stored(MONEY));
        for (int i = 0; i < 4; i++) {
            final int k = i;
            assertEquals(255, Gui.get(() -> main.readData1(MONEY + k)).intValue());
        }
        Gui.onEdt(panel::setData);
        assertEquals("-1", fields()[1]);
    }

    /** A field that is no decimal integer in range is named in a message and left as stored. */
    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {"abc|12", "2147483648|12", "''|12", "12|x", "12|99999999999",
        "12|300", "12|-1", "12|٣"})
    void malformedMoneyOrLocation(String money, String location) {
        type(1, money);
        type(3, location);
        type(0, "1:00:00");
        writeBack();
        boolean badMoney = !money.equals("12");
        if (badMoney) {
            expectError("Money", "Moneyの値が正しくありません(" + money
                    + "): -2147483648～2147483647の整数を入力してください");
        } else {
            expectError("現在地", "現在地の値が正しくありません(" + location + "): 0～255の整数を入力してください");
        }
        assertNoDialog();
        assertEquals(badMoney ? 123456 : 12, stored(MONEY));
        assertEquals(badMoney ? 12 : 7, Gui.get(() -> main.readData1(LOCATION)).intValue());
        assertEquals(216000, stored(TIME), "the other fields are still written");
    }

    @Test
    void theMissionIsNeverWritten() {
        type(2, "9");
        Gui.onEdt(() -> main.writeData1(MISSION, 3));
        writeBack();
        assertEquals(3, Gui.get(() -> main.readData1(MISSION)).intValue());
    }
}
