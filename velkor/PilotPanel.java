package velkor;

import javax.swing.BorderFactory;
import javax.swing.JComboBox;
import javax.swing.JOptionPane;
import javax.swing.JPanel;
import javax.swing.JTextField;
import velkor.save.FieldRules;
import velkor.save.Refusal;
import velkor.save.SaveArea;
import velkor.save.SaveLayout;
import velkor.save.SaveNames;

/**
 * Editor of the selected pilot: the main character's name, four experience values and five
 * skills. It holds an edited copy of one record, loaded by setData and written back by
 * writeData, and writes only while the image and area it was loaded from are still current.
 */
public class PilotPanel extends JPanel {
    private static final long serialVersionUID = 1L;

    Velkor main;
    PilotList list;
    JTextField name;
    JTextField[] exp = new JTextField[4];
    int start = SaveLayout.pilotRecord(0);
    String name_old;
    JComboBox<Object>[] skill;
    /** The window's image stamp when the shown record was loaded; writes need it unchanged. */
    private int loadedStamp;
    private boolean loaded = false;

    public PilotPanel(Velkor main, PilotList list) {
        this.main = main;
        this.list = list;
        setLayout(null);
        setBorder(BorderFactory.createTitledBorder("PilotStatus"));

        name = new JTextField();
        JPanel nameRow = FieldGrid.of(new String[] {"Name"}, name);
        nameRow.setBounds(20, 15, 200, 20);

        for (int k = 0; k < 4; k++) {
            exp[k] = FieldGrid.rightAligned();
        }
        JPanel expBlock = FieldGrid.of(SaveLayout.EXPERIENCE_LABELS, exp);
        expBlock.setBounds(20, 35, 200, 80);

        skill = skillBoxes(SaveLayout.SKILL_SLOTS);
        JPanel skillBlock = FieldGrid.of(FieldGrid.numbered("Skill ", SaveLayout.SKILL_SLOTS), skill);
        skillBlock.setBounds(20, 115, 200, 100);

        add(nameRow);
        add(expBlock);
        add(skillBlock);
        main.edits.watch(name);
        for (JTextField f : exp) {
            main.edits.watch(f);
        }
        for (JComboBox<Object> box : skill) {
            main.edits.watch(box);
        }
        for (int k = 0; k < 4; k++) {
            FieldCheck.attach(exp[k], experienceRule(k));
        }
        main.history.watch(name);
        for (JTextField f : exp) {
            main.history.watch(f);
        }
        for (JComboBox<Object> box : skill) {
            main.history.watch(box);
        }
    }

    /** Refuses what writeData would refuse of experience field k. */
    private FieldCheck.Rule experienceRule(final int k) {
        return text -> {
            if (loaded && loadedStamp == main.getImageStamp() && !exp[0].getText().isEmpty()) {
                FieldRules.parseExperience(SaveLayout.EXPERIENCE_LABELS[k], text);
            }
        };
    }

    /**
     * Whether the record shown may be written back and replaced by another: false after
     * naming an experience value it would refuse, which then stays in its field, focused.
     */
    boolean mayLeave() {
        for (int k = 0; k < 4; k++) {
            if (!FieldCheck.report(exp[k], experienceRule(k))) {
                exp[k].requestFocusInWindow();
                return false;
            }
        }
        return true;
    }

    /** n skill boxes; an array of a generic type can only be made from the raw type. */
    @SuppressWarnings({"unchecked", "rawtypes"})
    private static JComboBox<Object>[] skillBoxes(int n) {
        JComboBox<Object>[] boxes = new JComboBox[n];
        for (int k = 0; k < n; k++) {
            boxes[k] = skillBox();
        }
        return boxes;
    }

    /**
     * A box of the 35 skill labels. Its entries are distinct objects shown by their labels:
     * a box of plain texts finds its selection by comparing texts, so the entries that share a
     * label (codes 28 to 31) would all read back as the first of them.
     */
    private static JComboBox<Object> skillBox() {
        Object[] entries = new Object[SaveLayout.SKILLS.length];
        for (int i = 0; i < SaveLayout.SKILLS.length; i++) {
            final String label = SaveLayout.SKILLS[i];
            entries[i] = new Object() {
                @Override
                public String toString() {
                    return label;
                }
            };
        }
        return new LabelComboBox<Object>(entries);
    }

    /** Loads the record of the list's selected position. */
    public void setData() {
        int index = list.getSelectedIndex();
        if (index < 0) {
            return;
        }
        start = SaveLayout.pilotRecord(index);
        name_old = list.getCharacterNameAt(index);
        loadedStamp = main.getImageStamp();
        loaded = true;
        name.setEditable(index == 0);
        name.setText(name_old);
        // The reference is the text as the field shows it (a control byte may show as a blank),
        // so that a name left alone is never written.
        name_old = name.getText();
        for (int k = 0; k < 4; k++) {
            exp[k].setText(String.valueOf(main.readData2(start + SaveLayout.EXPERIENCE + 2 * k)));
        }
        for (int k = 0; k < SaveLayout.SKILL_SLOTS; k++) {
            int code = main.readData1(start + SaveLayout.SKILL + k);
            if (code < SaveLayout.SKILLS.length) {
                skill[k].setSelectedIndex(code);
            } else {
                // No label for this code: the box shows none, and the stored code is kept
                // unless the user picks a skill.
                skill[k].setSelectedIndex(-1);
                JOptionPane.showMessageDialog(null,
                        "skill" + (k + 1) + ":" + Integer.toHexString(code)
                                + "のデータはありません.報告していただけると助かります",
                        "データなし", JOptionPane.INFORMATION_MESSAGE);
            }
        }
    }

    /** Empties the fields: they show nothing of the current image and write nothing. */
    public void clear() {
        loaded = false;
        name_old = null;
        name.setText("");
        for (JTextField f : exp) {
            f.setText("");
        }
        for (JComboBox<Object> box : skill) {
            box.setSelectedIndex(-1);
        }
    }

    /** Writes the shown record back into the image. */
    public void writeData() {
        writeInto(main, true);
    }

    /**
     * Writes the shown record into {@code to}: with {@code report}, as the window saves
     * (refused values are reported, the list shows a new name); without, quietly, refused
     * values left out, to learn what a write-back would store. True when a value was refused.
     */
    boolean writeInto(SaveArea to, boolean report) {
        if (!loaded || loadedStamp != main.getImageStamp()) {
            return false;
        }
        if (exp[0].getText().isEmpty()) {
            return false;
        }
        boolean refused = false;
        if (list.getOldIndex() == 0 && !name.getText().equals(name_old)
                && name_old != null && !name_old.isEmpty()) {
            if (report) {
                refused = SaveNames.encode(name.getText(), SaveLayout.MAIN_NAME_WRITE_MAX) == null;
                writeName();
            } else {
                try {
                    SaveNames.write(to, SaveLayout.MAIN_NAME, name.getText(), SaveLayout.MAIN_NAME_WRITE_MAX);
                } catch (Refusal quiet) {
                    refused = true; // left out, as the reported write-back leaves it out
                }
            }
        }
        for (int k = 0; k < 4; k++) {
            try {
                to.writeData2(start + SaveLayout.EXPERIENCE + 2 * k,
                        FieldRules.parseExperience(SaveLayout.EXPERIENCE_LABELS[k], exp[k].getText()));
            } catch (Refusal r) {
                refused = true;
                if (report) {
                    RefusalBox.show(r);
                }
            }
        }
        for (int k = 0; k < SaveLayout.SKILL_SLOTS; k++) {
            int code = skill[k].getSelectedIndex();
            if (code >= 0) {
                to.writeData1(start + SaveLayout.SKILL + k, code);
            }
        }
        return refused;
    }

    /** Checks the main character's name and writes it with its terminator. */
    public void writeName() {
        String n = name.getText();
        try {
            SaveNames.write(main, SaveLayout.MAIN_NAME, n, SaveLayout.MAIN_NAME_WRITE_MAX);
            list.setMainCharacterName(n);
            name_old = n; // what the image holds now is the reference
        } catch (Refusal r) {
            RefusalBox.show(r);
        }
    }
}
