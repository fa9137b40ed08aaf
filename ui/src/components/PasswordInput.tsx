import MaterialIcons from "@expo/vector-icons/MaterialIcons";
import { observer } from "mobx-react-lite";
import { StyleSheet, View } from "react-native";

import { useI18n } from "@/stores/hooks";
import { IconSize, Spacing } from "@/theme/scales";
import { useTheme } from "@/theme/ThemeProvider";
import { useToggleValue } from "@/utils/ToggleValue";

import { ThemedButton } from "./ThemedButton";
import { ThemedTextInput, type ThemedTextInputProps } from "./ThemedTextInput";

/** A hidden-text field with a button that shows or hides what was typed. */
export const PasswordInput = observer(function PasswordInput({
  placeholder = "Enter password",
  autoComplete = "password",
  style,
  testID,
  ...rest
}: ThemedTextInputProps) {
  const { t } = useI18n();
  const { colors } = useTheme();
  const visible = useToggleValue(false);
  return (
    <View style={styles.row}>
      <ThemedTextInput
        secureTextEntry={!visible.value}
        placeholder={placeholder}
        autoComplete={autoComplete}
        autoCapitalize="none"
        autoCorrect={false}
        style={[styles.field, style]}
        testID={testID}
        {...rest}
      />
      <ThemedButton
        variant="text"
        style={styles.toggle}
        accessibilityLabel={t(visible.value ? "common.hidePassword" : "common.showPassword")}
        testID={testID ? `${testID}-toggle` : undefined}
        onPress={visible.toggle}
      >
        <MaterialIcons
          name={visible.value ? "visibility-off" : "visibility"}
          size={IconSize.X5}
          color={colors.textTertiary}
        />
      </ThemedButton>
    </View>
  );
});

const styles = StyleSheet.create({
  row: { justifyContent: "center" },
  field: { paddingRight: IconSize.X11 + Spacing.X2 },
  toggle: { position: "absolute", right: Spacing.X2 },
});
