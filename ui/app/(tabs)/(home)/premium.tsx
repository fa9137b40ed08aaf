export { PremiumScreen as default } from "@/screens/premium/PremiumScreen";
