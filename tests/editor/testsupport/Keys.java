package testsupport;

import java.awt.Component;
import java.awt.KeyboardFocusManager;
import java.awt.event.KeyEvent;

/**
 * Key strokes as the keyboard delivers them: pressed, typed (for a character) and released,
 * through the focus manager to the component that owns the focus, so focus traversal keys,
 * accelerators and key bindings act as they do for the user.
 */
public final class Keys {
    private Keys() {
    }

    /** The component that owns the focus now (null when none), read on the event thread. */
    public static Component focusOwner() {
        return Gui.get(() -> KeyboardFocusManager.getCurrentKeyboardFocusManager().getFocusOwner());
    }

    /** Gives the component the focus and waits until it has it. */
    public static void focus(Component c) {
        // requestFocus also brings the window back to the front, should a box have had it.
        Gui.onEdt(c::requestFocus);
        Gui.waitUntil(() -> focusOwner() == c, 10000, "no focus on " + c);
    }

    /** Presses and releases a key with modifiers (InputEvent.CTRL_DOWN_MASK ...), queued. */
    public static void press(int keyCode, int modifiers) {
        Gui.later(() -> {
            Component c = KeyboardFocusManager.getCurrentKeyboardFocusManager().getFocusOwner();
            if (c == null) {
                throw new AssertionError("no component owns the focus");
            }
            long t = System.currentTimeMillis();
            c.dispatchEvent(new KeyEvent(c, KeyEvent.KEY_PRESSED, t, modifiers, keyCode,
                    KeyEvent.CHAR_UNDEFINED));
            c.dispatchEvent(new KeyEvent(c, KeyEvent.KEY_RELEASED, t, modifiers, keyCode,
                    KeyEvent.CHAR_UNDEFINED));
        });
        Gui.idle();
    }

    /** Types the characters into the focus owner, one key stroke each. */
    public static void type(String text) {
        for (char ch : text.toCharArray()) {
            Gui.later(() -> {
                Component c = KeyboardFocusManager.getCurrentKeyboardFocusManager().getFocusOwner();
                long t = System.currentTimeMillis();
                int code = KeyEvent.getExtendedKeyCodeForChar(ch);
                c.dispatchEvent(new KeyEvent(c, KeyEvent.KEY_PRESSED, t, 0, code, ch));
                // The press may have moved the focus into a cell editor: type where it is now.
                Component to = KeyboardFocusManager.getCurrentKeyboardFocusManager().getFocusOwner();
                to = to != null ? to : c;
                to.dispatchEvent(new KeyEvent(to, KeyEvent.KEY_TYPED, t, 0, KeyEvent.VK_UNDEFINED, ch));
                to.dispatchEvent(new KeyEvent(to, KeyEvent.KEY_RELEASED, t, 0, code, ch));
            });
        }
        Gui.idle();
    }

    /** Selects everything in the focused text field and types over it. */
    public static void retype(String text) {
        Gui.onEdt(() -> {
            Component c = KeyboardFocusManager.getCurrentKeyboardFocusManager().getFocusOwner();
            ((javax.swing.text.JTextComponent) c).selectAll();
        });
        type(text);
    }
}
