import { ThemedButton } from "./ThemedButton";
import { ThemedText } from "./ThemedText";

export interface SubmitButtonProps {
  label: string;
  disabled?: boolean;
  testID?: string;
  onPress: () => void;
}

/** A form's primary button. */
export function SubmitButton({ label, disabled, testID, onPress }: SubmitButtonProps) {
  return (
    <ThemedButton glass testID={testID} disabled={disabled} onPress={onPress}>
      <ThemedText fontFamily="semiBold" color="textOnPrimary">
        {label}
      </ThemedText>
    </ThemedButton>
  );
}
