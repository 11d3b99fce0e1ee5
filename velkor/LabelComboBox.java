package velkor;

import java.awt.Component;
import java.awt.Dimension;
import javax.swing.JComboBox;
import javax.swing.JList;
import javax.swing.ListCellRenderer;
import javax.swing.SwingUtilities;
import javax.swing.event.PopupMenuEvent;
import javax.swing.event.PopupMenuListener;

/**
 * A drop-down box that may be narrower than its labels: the list that drops down is as wide as
 * its longest label, and the selected label is the box's tooltip, so every label can be read
 * in full while the closed box keeps its fixed width.
 */
public class LabelComboBox<E> extends JComboBox<E> {
    private static final long serialVersionUID = 1L;

    /** True while the list is being placed: the popup takes its width from getSize(). */
    private boolean placingPopup;

    public LabelComboBox(E[] items) {
        super(items);
        addPopupMenuListener(new PopupMenuListener() {
            public void popupMenuWillBecomeVisible(PopupMenuEvent e) {
                placingPopup = true;
                SwingUtilities.invokeLater(() -> placingPopup = false);
            }

            public void popupMenuWillBecomeInvisible(PopupMenuEvent e) {
                placingPopup = false;
            }

            public void popupMenuCanceled(PopupMenuEvent e) {
            }
        });
        addItemListener(e -> showSelectedAsTooltip());
        showSelectedAsTooltip();
    }

    private void showSelectedAsTooltip() {
        Object selected = getSelectedItem();
        setToolTipText(selected == null ? null : selected.toString());
    }

    /** While the list drops down, wide enough for the widest label and a scroll bar. */
    @Override
    public Dimension getSize() {
        Dimension d = super.getSize();
        if (placingPopup) {
            d.width = Math.max(d.width, labelsWidth() + scrollBarWidth());
        }
        return d;
    }

    /** The width the widest label needs in the box's own list renderer. */
    @SuppressWarnings({"unchecked", "rawtypes"})
    int labelsWidth() {
        JList list = new JList();
        list.setFont(getFont());
        ListCellRenderer renderer = getRenderer();
        int widest = 0;
        for (int i = 0; i < getItemCount(); i++) {
            Component c = renderer.getListCellRendererComponent(list, getItemAt(i), i, false, false);
            widest = Math.max(widest, c.getPreferredSize().width);
        }
        return widest;
    }

    private int scrollBarWidth() {
        Object w = javax.swing.UIManager.get("ScrollBar.width");
        return (w instanceof Integer ? (Integer) w : 16) + 4;
    }
}
