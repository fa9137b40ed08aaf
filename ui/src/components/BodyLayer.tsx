// A layer drawn straight into the page's body, above the whole page: the big switch's
// click target (z-index 99997) included. The window chrome's drag region and close
// button (99998 and 99999) only cover the header, which no layer of the screens below
// it needs to reach.
import type { ReactNode } from "react";
import { createPortal } from "react-dom";
import { View, type StyleProp, type ViewStyle } from "react-native";

export const BODY_LAYER_Z_INDEX = 99998;

const fixed = { position: "fixed" as ViewStyle["position"], zIndex: BODY_LAYER_Z_INDEX };

export function BodyLayer({
  style,
  children,
  testID,
  viewRef,
}: {
  style?: StyleProp<ViewStyle>;
  children?: ReactNode;
  testID?: string;
  viewRef?: React.Ref<View>;
}) {
  return createPortal(
    <View ref={viewRef} testID={testID} style={[fixed, style]}>
      {children}
    </View>,
    document.body,
  );
}
