package velkor;

import javax.swing.BorderFactory;
import javax.swing.JPanel;
import javax.swing.JTextField;
import velkor.save.FieldRules;
import velkor.save.Refusal;
import velkor.save.SaveArea;
import velkor.save.SaveLayout;

/**
 * Play time, money, mission and location of the current save area. The fields hold an edited
 * copy: setData fills them, writeData writes them back (the mission never), and only into the
 * image and area they were filled from.
 */
public class BasicInfoPanel extends JPanel {
    private static final long serialVersionUID = 1L;

    /** getTimeInt's answer for a text that was refused. */
    static final int BAD_TIME = -1;

    Velkor main;
    JTextField[] tf = new JTextField[4];
    String time_old;
    /** The window's image stamp when the fields were filled; writes need it unchanged. */
    private int loadedStamp;
    private boolean loaded = false;

    public BasicInfoPanel(Velkor main) {
        this.main = main;
        setLayout(null);
        setBorder(BorderFactory.createTitledBorder("Common"));
        for (int i = 0; i < 4; i++) {
            tf[i] = FieldGrid.rightAligned();
        }
        tf[2].setEditable(false);
        JPanel grid = FieldGrid.of(SaveLayout.BASIC_LABELS, tf);
        grid.setBounds(10, 15, 210, 80);
        add(grid);
        for (JTextField f : tf) {
            main.edits.watch(f);
        }
        FieldCheck.attach(tf[0], text -> {
            if (current() && !text.equals(time_old)) {
                FieldRules.parseTime(text);
            }
        });
        FieldCheck.attach(tf[1], text -> {
            if (current()) {
                FieldRules.parseMoney(text);
            }
        });
        FieldCheck.attach(tf[3], text -> {
            if (current()) {
                FieldRules.parseLocation(text);
            }
        });
        for (JTextField f : tf) {
            main.history.watch(f);
        }
    }

    /** The fields were filled from the current image and area, so writeData would write them. */
    private boolean current() {
        return loaded && loadedStamp == main.getImageStamp();
    }

    /** Fills the four fields from the current save area. */
    public void setData() {
        time_old = getTime();
        loadedStamp = main.getImageStamp();
        loaded = true;
        tf[0].setText(time_old);
        tf[1].setText(String.valueOf(main.readData4(SaveLayout.MONEY)));
        tf[2].setText(String.valueOf(main.readData1(SaveLayout.MISSION) + 1));
        tf[3].setText(String.valueOf(main.readData1(SaveLayout.LOCATION)));
    }

    /** Empties the fields: they show nothing of the current image and write nothing. */
    public void clear() {
        loaded = false;
        time_old = null;
        for (JTextField f : tf) {
            f.setText("");
        }
    }

    /**
     * Writes the time (only when its text changed), the money and the location back. A field
     * whose text is refused is reported and left as stored; the others are still written.
     * Nothing is written unless the fields were filled from the current image and area.
     */
    public void writeData() {
        writeInto(main, true);
    }

    /**
     * Writes the fields into {@code to}: with {@code report}, as the window saves (refused
     * texts are reported); without, quietly, refused texts left out, to learn what a
     * write-back would store. True when a text was refused.
     */
    boolean writeInto(SaveArea to, boolean report) {
        if (!current()) {
            return false;
        }
        boolean refused = false;
        if (!tf[0].getText().equals(time_old)) {
            Integer t = report ? Integer.valueOf(getTimeInt()) : timeValue(tf[0].getText());
            if (t != null && t.intValue() != BAD_TIME) {
                to.writeData4(SaveLayout.TIME, t.intValue());
            } else {
                refused = true;
            }
        }
        try {
            to.writeData4(SaveLayout.MONEY, FieldRules.parseMoney(tf[1].getText()));
        } catch (Refusal r) {
            refused = true;
            if (report) {
                RefusalBox.show(r);
            }
        }
        try {
            to.writeData1(SaveLayout.LOCATION, FieldRules.parseLocation(tf[3].getText()));
        } catch (Refusal r) {
            refused = true;
            if (report) {
                RefusalBox.show(r);
            }
        }
        return refused;
    }

    /** The time text of the stored play time (1/60 second units): h:mm:ss. */
    public String getTime() {
        return FieldRules.timeText((int) main.readData4(SaveLayout.TIME));
    }

    /**
     * The stored form of the Time field's text: three pieces h:m:s (minutes and seconds carry
     * over), in 1/60 seconds, keeping the low 32 bits. A text of another shape, or with a piece
     * that is not a decimal integer, is reported and gives -1.
     */
    public int getTimeInt() {
        try {
            return FieldRules.parseTime(tf[0].getText());
        } catch (Refusal r) {
            RefusalBox.show(r);
            return BAD_TIME;
        }
    }

    /** The stored form of a time text h:m:s, or null when it would be refused. */
    static Integer timeValue(String text) {
        try {
            return Integer.valueOf(FieldRules.parseTime(text));
        } catch (Refusal r) {
            return null;
        }
    }

    public String get2keta(int t) {
        return FieldRules.twoDigits(t);
    }
}
