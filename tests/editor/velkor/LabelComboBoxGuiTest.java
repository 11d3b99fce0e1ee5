package velkor;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.function.Function;
import java.util.stream.Stream;
import javax.swing.JComboBox;
import javax.swing.JPopupMenu;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import testsupport.Gui;
import testsupport.GuiFixture;

/**
 * The skill and colour boxes keep their fixed width closed, but their list drops down as wide
 * as the longest label and the selected label can be read in full as the tooltip.
 */
@ExtendWith(GuiFixture.class)
class LabelComboBoxGuiTest {
    private Velkor main;

    @BeforeEach
    void show() {
        main = Windows.show();
    }

    static Stream<Arguments> boxes() {
        Function<Velkor, JComboBox<?>> skill = v -> v.pilotPanel.skill[0];
        Function<Velkor, JComboBox<?>> colour = v -> v.machinePanel.cl;
        // Colour labels are short; the longest skill label does not fit the closed box.
        return Stream.of(Arguments.of("skill", skill, 28, "Cross count.L(バグ?)", true),
                Arguments.of("colour", colour, 28, "PURPLE 0", false));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("boxes")
    void theListShowsWholeLabelsAndTheTooltipTheSelectedOne(String name, Function<Velkor, JComboBox<?>> which,
            int index, String label, boolean widerThanTheBox) {
        JComboBox<?> box = Gui.get(() -> which.apply(main));
        assertEquals(100, Gui.get(box::getWidth).intValue(), "the closed box keeps its width");
        Gui.onEdt(() -> box.setSelectedIndex(index));
        assertEquals(label, Gui.get(box::getToolTipText));

        Gui.onEdt(box::showPopup);
        Gui.idle();
        int popup = Gui.get(() -> ((JPopupMenu) box.getUI().getAccessibleChild(box, 0)).getWidth());
        int widest = Gui.get(() -> ((LabelComboBox<?>) box).labelsWidth());
        assertEquals(widerThanTheBox, widest > 100, "the longest label is " + widest + " wide");
        assertTrue(popup >= widest, "the list is " + popup + " wide, the longest label " + widest);
        Gui.onEdt(box::hidePopup);
    }
}
