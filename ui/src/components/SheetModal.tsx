// A bottom sheet of our own: slides up over a dimmed backdrop, closes on the
// backdrop, the close button or a pull down on its handle, and scrolls its content.
import MaterialIcons from "@expo/vector-icons/MaterialIcons";
import { useEffect, useMemo, useState, type ReactNode } from "react";
import {
  Animated,
  Modal,
  PanResponder,
  Pressable,
  ScrollView,
  StyleSheet,
  View,
  useWindowDimensions,
} from "react-native";

import { useI18n } from "@/stores/hooks";
import { BorderWidth, IconSize, Spacing } from "@/theme/scales";
import { useTheme } from "@/theme/ThemeProvider";

import { DEFAULT_SNAP_POINTS, snapHeight, type SnapPoint } from "./sheetLayout";
import { ThemedButton } from "./ThemedButton";
import { ThemedText } from "./ThemedText";

const SPRING = { damping: 22, stiffness: 300, mass: 0.4, useNativeDriver: false } as const;
/** A pull on the handle further than this closes the sheet. */
const CLOSE_PULL = 80;

export interface SheetModalProps {
  visible: boolean;
  onClose(): void;
  title: string;
  children?: ReactNode;
  snapPoints?: readonly SnapPoint[];
  /** Fit the content's height instead of the first snap point. */
  enableDynamicSizing?: boolean;
  testID?: string;
}

export function SheetModal({
  visible,
  onClose,
  title,
  children,
  snapPoints = DEFAULT_SNAP_POINTS,
  enableDynamicSizing = false,
  testID,
}: SheetModalProps) {
  const { colors } = useTheme();
  const { t } = useI18n();
  const { height: windowHeight } = useWindowDimensions();
  const height = snapHeight(snapPoints[0] ?? DEFAULT_SNAP_POINTS[0], windowHeight);
  // Mounted from the moment it is asked for until its slide out has ended.
  const [mounted, setMounted] = useState(visible);
  if (visible && !mounted) setMounted(true);
  const [offset] = useState(() => new Animated.Value(height));

  useEffect(() => {
    if (visible) {
      offset.setValue(height);
      Animated.spring(offset, { ...SPRING, toValue: 0 }).start();
      return;
    }
    Animated.spring(offset, { ...SPRING, toValue: height, overshootClamping: true }).start(
      ({ finished }) => finished && setMounted(false),
    );
  }, [visible, height, offset]);

  const pull = useMemo(
    () =>
      PanResponder.create({
        onMoveShouldSetPanResponder: (_, gesture) => gesture.dy > 4,
        onPanResponderMove: (_, gesture) => offset.setValue(Math.max(0, gesture.dy)),
        onPanResponderRelease: (_, gesture) => {
          if (gesture.dy > CLOSE_PULL) onClose();
          else Animated.spring(offset, { ...SPRING, toValue: 0 }).start();
        },
      }),
    [offset, onClose],
  );

  if (!mounted) return null;
  const backdropOpacity = offset.interpolate({
    inputRange: [0, height],
    outputRange: [0.5, 0],
    extrapolate: "clamp",
  });
  return (
    <Modal transparent visible onRequestClose={onClose} animationType="none">
      <View style={StyleSheet.absoluteFill} testID={testID}>
        <Animated.View
          style={[StyleSheet.absoluteFill, { backgroundColor: "#000", opacity: backdropOpacity }]}
        >
          <Pressable
            style={StyleSheet.absoluteFill}
            accessibilityLabel={t("common.closeModal")}
            onPress={onClose}
            testID={testID && `${testID}-backdrop`}
          />
        </Animated.View>
        <Animated.View
          style={[
            styles.sheet,
            enableDynamicSizing ? { maxHeight: height } : { height },
            { backgroundColor: colors.backgroundPrimary, transform: [{ translateY: offset }] },
          ]}
        >
          <View {...pull.panHandlers}>
            <View style={[styles.handle, { backgroundColor: colors.textTertiary }]} />
            <View style={[styles.header, { borderBottomColor: colors.backgroundTertiary }]}>
              <ThemedText size="F20" fontFamily="bold" style={styles.title} numberOfLines={1}>
                {title}
              </ThemedText>
              <ThemedButton
                variant="text"
                accessibilityRole="button"
                accessibilityLabel={t("common.closeModal")}
                onPress={onClose}
                testID={testID && `${testID}-close`}
              >
                <MaterialIcons name="close" size={IconSize.X6} color={colors.textPrimary} />
              </ThemedButton>
            </View>
          </View>
          <ScrollView
            style={enableDynamicSizing ? styles.fitContent : styles.fill}
            contentContainerStyle={styles.contentInner}
          >
            {children}
          </ScrollView>
        </Animated.View>
      </View>
    </Modal>
  );
}

const styles = StyleSheet.create({
  sheet: {
    position: "absolute",
    left: 0,
    right: 0,
    bottom: 0,
    borderTopLeftRadius: Spacing.X16,
    borderTopRightRadius: Spacing.X16,
    overflow: "hidden",
  },
  handle: {
    alignSelf: "center",
    width: 36,
    height: 4,
    borderRadius: 2,
    marginTop: Spacing.X5,
  },
  header: {
    flexDirection: "row",
    alignItems: "center",
    paddingHorizontal: Spacing.X12,
    paddingVertical: Spacing.X5,
    borderBottomWidth: BorderWidth.Bold,
  },
  title: { flex: 1 },
  fill: { flex: 1 },
  fitContent: { flexGrow: 0 },
  contentInner: { paddingVertical: Spacing.X5 },
});
