// The keyboard, click and hover handlers that the web renderer passes from a view to
// its element; React Native's own types leave them out.
import "react-native";

declare module "react-native" {
  interface ViewProps {
    onKeyDown?: (event: { key: string; preventDefault(): void }) => void;
    onClick?: () => void;
    onMouseEnter?: () => void;
    tabIndex?: 0 | -1;
  }
}
