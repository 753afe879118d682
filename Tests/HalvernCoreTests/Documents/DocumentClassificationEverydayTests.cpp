/*
 * Runs classify() over short made-up papers and checks the kind it settles on. Each test hands a
 * list of named texts to expectKinds(), which gives them all the same file name and reports a miss
 * with the runner-up and the confidence. The tests go from plain wording to harder ground: a
 * heading against small print, lines added by printing, layout, and papers that carry the marks of
 * two kinds. Only the kind is asserted, so scores may shift as long as the right kind still wins.
 */
#include "HalvernCore/Documents/DocumentClassification.h"

#include <gtest/gtest.h>

#include <string>

using DocumentUnderstanding::Classification;
using DocumentUnderstanding::classify;

namespace {

// Text for a failed case only. It shows the runner-up, or "none" where there is no second kind,
// and the confidence, which together tell whether the expected kind came close or was not seen at
// all.
std::string kindName(const Classification &result)
{
    return toRaw(result.kind).toStdString() + " (runner-up "
           + (result.runnerUp ? toRaw(*result.runnerUp).toStdString() : std::string("none")) + ", "
           + std::to_string(result.confidence) + ")";
}

struct KindCase
{
    const char *name;
    // Line breaks and tabs in the text are part of the case, since headings, item lines and
    // columns are told apart by them; keep them when editing a sample.
    QString text;
    DocKind expected;
};

void expectKinds(std::initializer_list<KindCase> cases)
{
    for (const KindCase &testCase : cases) {
        // The file name is the same for each case and names no kind, so the verdict has to come
        // from the text. A more telling name here could hide a text that no longer carries its
        // kind.
        const Classification result = classify(testCase.text, QStringLiteral("download.pdf"));
        // EXPECT rather than ASSERT, so one wrong kind does not keep the remaining cases from
        // running, and a change to the wording rules shows all its effects in one run.
        EXPECT_EQ(result.kind, testCase.expected) << testCase.name << ": " << kindName(result);
    }
}

}

// Documents worded as traders, utilities, employers and authorities word them, none using
// the few phrases that settle a kind alone: several modest signals together must.
TEST(DocumentClassificationEveryday, modestSignalsAddUpToTheKind)
{
    // Several samples sit close to another kind. The lab sheet has usage, kWh and tariffs like a
    // bill, but no amount to pay, and its exercise and key concepts make it study. The terms of
    // employment name employer and employee as a payslip would, yet the signatures and the
    // probationary period make a contract. The appliance card speaks of purchase twice and is
    // still a warranty, not a receipt. The figures agree with each other, as in 1,240.00 less
    // 212.60 and 37.20 giving 990.20 on the wage slip; keep that so when changing one.
    expectKinds({
        {"a US water and sewer account",
         "Otter Creek Water District\nAccount No. 33-0917-2\nService address: 81 Tamarack Dr, Duluth, MN 55803\n"
         "Service from 05/02/2026 to 06/01/2026\nWater 3,100 gal $22.40\nSewer $19.75\nTotal amount due $42.15\n"
         "Late fee of $5.00 after 06/20/2026",
         DocKind::bill},
        {"an Indian electricity account",
         "Konkan Urja Ltd\nConsumer No. 4410 2291 08\nPresent reading 7712 Past reading 7590\nUnits consumed 122\n"
         "Energy charges Rs. 810.00\nFixed charges Rs. 90.00\nNet amount payable Rs. 900.00",
         DocKind::bill},
        {"a New Zealand wage slip",
         "Rimu Joinery Ltd\nJ. Tane, employee number 2207\nOrdinary hours 40 at $31.00 $1,240.00\n"
         "PAYE tax -$212.60\nKiwiSaver 3% -$37.20\nTake home pay $990.20",
         DocKind::payslip},
        {"a Canadian chequing statement",
         "Beaver Valley Credit Union\nChequing account 0042-118\nBeginning balance $1,204.10\n"
         "Transactions\nDebits $612.40\nCredits $1,900.00\nEnding balance $2,491.70",
         DocKind::bankStatement},
        {"a South African medical result",
         "Karoo Pathology Laboratories\nSpecimen received 12/03/2026\nGlucose (fasting) 5.1 mmol/L\n"
         "Reference range 3.9 - 5.6\nCholesterol 4.8 mmol/L\nReferring doctor: Dr N. Mokoena",
         DocKind::medical},
        {"a Singapore concert pass",
         "Esplanade Nights\nGeneral admission\nDoors 7.30pm, Saturday 14 March\nRow K\nBarcode 5510 2281",
         DocKind::ticket},
        {"an Irish cottage stay",
         "Your booking at Glenbeigh Cottages is confirmed\nGuests: 2 adults\nCheck in Friday from 4pm\n"
         "Check out Sunday by 11am\nFree cancellation until 3 days before arrival",
         DocKind::booking},
        {"an Australian home policy",
         "Wattle Mutual\nPolicy no. HH-441902\nPeriod of cover 1 July 2026 to 30 June 2027\n"
         "Excess $500 for each claim\nUnderwritten by Wattle Mutual Insurer Ltd",
         DocKind::insurance},
        {"a UK appliance cover card",
         "Fenwick Kettles\nDate of purchase 02/02/2026\nWe will repair or replace it if a defect in materials or "
         "workmanship shows within two years\nKeep your proof of purchase",
         DocKind::warranty},
        {"a tenancy",
         "Between the landlord, P. Alvarez, and the tenant, K. Osei\nRent £1,150 a month\n"
         "Clause 4: the tenant agrees to keep the garden tidy\nTermination needs two months' notice period\n"
         "Witness: ____",
         DocKind::contract},
        {"a US gas account",
         "Prairie Flame Gas Co.\nCustomer account 71-0042-88\nTherms used 64\nCustomer charge $12.50\n"
         "Delivery charge $38.20\nGas cost $40.96\nPlease pay $91.66 by 01/15/2027",
         DocKind::bill},
        {"terms of employment",
         "Written statement of terms of employment\nEmployer: Moss & Lichen Ltd. Employee: A. Farrow.\n"
         "Start date 3 August 2026, probationary period of three months\nAnnual leave: 28 days\n"
         "Signed by the employer ____ Signed by the employee ____",
         DocKind::contract},
        {"a resume",
         "Nadia Ferreira\nProfessional summary\nSix years of experience in logistics\nEmployment history\n"
         "Dispatch lead, Southern Cross Freight, 2020 - present\nKey skills: routing, forklift licence",
         DocKind::resume},
        {"an owner's guide",
         "Owner's guide\nBefore you begin, unpack the appliance and keep the box.\nPress the POWER button for two "
         "seconds.\nCleaning: wipe the unit with a damp cloth.\nSpecifications: 240 V, 1800 W",
         DocKind::manual},
        {"a GP's script",
         "Wharf Road Medical Centre\nDr L. Okonkwo\nRx: Naproxen 250 mg tablets, one twice a day with food (20)\n"
         "Name: P. Byrne",
         DocKind::medical},
        {"a setup guide", "Setup guide\nBefore first use, charge the base for two hours.\nHold the button until the "
                          "light turns green.\nDo not place the device near water.",
         DocKind::manual},
        {"a worksheet", "Worksheet 4: fractions\nStudent name: ______\nPractice question 1: add 2/3 and 1/4\n"
                        "Practice question 2: simplify 12/16",
         DocKind::study},
        {"a child's health record, its words in the plural",
         "Child health record\nVaccines given at 6 weeks and 4 months\nAllergies: none known\nReferrals: hearing test",
         DocKind::medical},
        {"a lab sheet about household water, which charges nothing",
         "Week 5 lab: household water\nWe metered water use daily and compared tariffs\n"
         "Usage data: litres per day and kWh for the hot water cylinder\nTutorial exercise: which tariff is cheaper?\n"
         "Key concepts: demand, peak use",
         DocKind::study},
        {"study notes", "Lecture notes, week 3\nTopic: supply and demand\nKey concepts: elasticity, equilibrium\n"
                        "Tutorial exercise: derive the demand curve",
         DocKind::study},
        {"a Canadian tax slip",
         "Canada Revenue Agency\nT4 Statement of Remuneration Paid\nTax year 2025\nEmployment income 52,300.00\n"
         "Income tax deducted 7,910.00",
         DocKind::taxForm},
    });
}

namespace {

// A heading that names the document, small print that speaks of another kind nearly as much.
const QString payAdvice = "Pay advice\nHarbour Bakery Ltd\nEmployee: L. Pereira\nPay date 14/08/2026\n"
                          "Gross pay $1,120.00\nIncome tax withheld $168.00\nTax year 2026\n"
                          "Questions about your tax? Ask the tax office\nPaid to account ****2201\n"
                          "Harbour Bakery Ltd, 4 Wharf St, Fremantle";

}

// What a document calls itself at its head outweighs what its small print mentions.
TEST(DocumentClassificationEveryday, theHeadingSaysMoreThanTheSmallPrint)
{
    // The pay advice mentions tax in three of its lines, and "Tax year" and "Income tax" also
    // stand in the Canadian tax slip that must come out as a tax form. What tips it here is the
    // first line, "Pay advice", along with the employee, pay date and gross pay. A rule that only
    // counted tax words without regard to place could turn this one over.
    expectKinds({{"a pay advice whose small print speaks of tax", payAdvice, DocKind::payslip}});
}

// A page printed from a browser or a mail printed from web mail: the print's and the mail
// program's lines are not the document's, and its heading is read below them.
TEST(DocumentClassificationEveryday, thePrintWrapperDoesNotCount)
{
    // The menu line, the From, Sent, To and Subject lines and the address at the foot surround the
    // same pay advice. Its heading now stands on the sixth line, so a rule that looks for headings
    // only at the very top would miss it. The subject, "For your records", gives no hint of the
    // kind.
    const QString mail = "Webmail\tInbox (4)\tCompose\tArchive\tDelete\nFrom: Harbour Bakery <pay@harbour.example>\n"
                         "Sent: Friday, 14 August 2026 17:02\nTo: l.pereira@post.example\nSubject: For your records\n"
                         + payAdvice + "\nhttps://mail.example/print?id=4410 1/1";
    // A browser print adds just one line above, with date, time and page title, and one below,
    // with the address and page number. The date above is the day of printing, written month
    // first, not a date of the document.
    const QString printed = "8/14/26, 5:05 PM Staff portal\n" + payAdvice + "\nhttps://portal.example/staff/4410 1/2";
    // Both must give the kind that the bare text gives in the test before, so the three stand or
    // fall together when the sample is changed.
    expectKinds({
        {"printed from web mail", mail, DocKind::payslip},
        {"printed from a browser", printed, DocKind::payslip},
    });
}

// The layout of a document shows its kind where its words do not.
TEST(DocumentClassificationEveryday, theLayoutShowsTheKind)
{
    // The first three are receipts known by different marks: a card line that repeats the total of
    // 92.49, an order number over counted items, and a till stamp over prices that add up to
    // 14.50. In the bank statement the tabs hold the columns: two in a row after 9,500.00 leave
    // the deposit empty, and two before 41,000.00 leave the withdrawal empty. The two letters
    // differ in their greeting, "To the occupier" and "Dear Ms Quinn", and in their closing words,
    // so neither a name nor one fixed sign-off may be required.
    expectKinds({
        {"a till's total and what settled it",
         "GREEN BAY DAIRY\n2 Long St, Cape Town\nMILK 2L 32.99\nBREAD 18.50\nEGGS 6 41.00\nTOTAL R92.49\n"
         "CARD R92.49",
         DocKind::receipt},
        {"an order's reference and what came",
         "Koru Outdoor\nOrder #NZ-55120 confirmed\n1 x Tramping pack 45L $189.00\n1 x Rain shell $149.00\n"
         "Delivery $9.00\nTotal $347.00",
         DocKind::receipt},
        {"a till's stamp, its items and their total",
         "CORNER DELI\n14/02/2026 12:41 REG 1\nHAM ROLL 6.50\nFLAT WHITE 4.20\nMUFFIN 3.80\nTOTAL 14.50",
         DocKind::receipt},
        {"a CV's name above its sections",
         "Tomasz Wojcik\nCork · t.wojcik@mail.example\nProfile\nElectrician, twelve years in commercial fit-outs.\n"
         "Employment\nLead hand, Lee Valley Electrical, 2019 - now\nEducation\nQQI Level 6 Electrical, 2012\n"
         "Interests\nHurling, cycling",
         DocKind::resume},
        {"a statement's transaction columns",
         "Kestrel Co-operative Bank\nA/c 0044 7719 2201\nValue date\tParticulars\tWithdrawal\tDeposit\tBalance\n"
         "03/05/2026\tRENT TRANSFER\t9,500.00\t\t14,220.10\n09/05/2026\tSALARY\t\t41,000.00\t55,220.10",
         DocKind::bankStatement},
        {"a notice to the occupier",
         "Brackenridge Parish Council\n12 May 2026\nTo the occupier,\nThe footpath behind Mill Lane will be resurfaced "
         "from 1 June.\nPlease keep the verge clear of parked cars.\nKind regards,\nThe Clerk",
         DocKind::letter},
        {"a letter's greeting and sign-off",
         "Marlowe Borough Council\n3 March 2026\nDear Ms Quinn,\nThe library on Elm Road will close for repairs "
         "from 1 April.\nBooks on loan may be returned to any branch.\nYours truly,\nR. Banerjee",
         DocKind::letter},
    });
}

// A letter or an online order is only the form a paper came in: the kind its content
// clearly fits wins, and where nothing else fits the form still decides.
TEST(DocumentClassificationEveryday, theContentWinsOverTheFormItCameIn)
{
    // The referral has the date, greeting and sign-off of a letter, but patient, symptoms, x-ray
    // and medication make it medical. The seat has an order reference and an order total, which
    // made a receipt in the test above, yet "Admit one", the seat and the doors make it a ticket.
    // The last case guards the other side: interest rate, account and balance are words of a bank
    // statement, but with no transactions they are too weak to beat the letter.
    expectKinds({
        {"a clinic's referral written as a letter",
         "Riverside Family Practice\n2 June 2026\nDear Dr Achebe,\nI am writing to refer my patient, Ms T. Lowe, "
         "for an x-ray of the left wrist.\nHer symptoms began after a fall; the swelling has not settled with "
         "treatment.\nCurrent medication: none.\nYours sincerely,\nDr H. Fischer",
         DocKind::medical},
        {"a seat bought online",
         "Cheers for booking with us\nOrder ref 8840-221\nOrdered on 3 May 2026\n"
         "Admit one: The Long Field, live\nSeat F12, row F\nDoors 7pm\nPayment received with thanks\nOrder total $64.50",
         DocKind::ticket},
        {"a letter about an account that is no statement",
         "Harbourside Building Society\n9 September 2026\nDear Mr Iqbal,\nA note to let you know that the "
         "interest rate on your savings account changes on 1 October.\nYour balance is not affected.\n"
         "Yours sincerely,\nCustomer Care",
         DocKind::letter},
    });
}

// What only a bill shows (its service, usage and period) keeps it a bill where it calls
// itself a tax invoice, as power and phone bills often must; a plain invoice stays one.
TEST(DocumentClassificationEveryday, aBillHeadedTaxInvoiceStaysABill)
{
    // Both samples open with "Tax invoice", so the heading cannot separate them. The first has a
    // daily charge over 28 days and 410 kWh of usage. The second has "Bill to", "Amount due" and
    // "Due date", words that ask for payment but show no metered service or period, so they must
    // not be enough for a bill.
    expectKinds({
        {"a power bill that is also a tax invoice",
         "Tax invoice\nKowhai Energy\nBill date 3 March 2026\nDaily charge 28 days $19.60\n"
         "Usage 410 kWh $98.40\nTotal due $118.00",
         DocKind::bill},
        {"a trader's invoice that asks for payment",
         "Tax invoice\nInvoice number 2207\nBill to: Rata Cafe\nCatering for 40 guests $1,200.00\n"
         "Amount due $1,200.00\nDue date 30 March 2026",
         DocKind::invoice},
    });
}

// A till words its total as it likes and may stamp the sale at its foot: still a till.
TEST(DocumentClassificationEveryday, aTillIsKnownHoweverItWordsItsTotal)
{
    // The totals read "Tax inclusive total", "BALANCE DUE" and "Amount to pay", and the last two
    // could as well stand on a bill. In the first two a terminal or card line repeats the same
    // sum, 24.50 and 6.55. The third has no such line and relies on its priced items, 4.60 and
    // 5.20 making 9.80, and on the date, time and till number at its foot, so a stamp must count
    // there as well as at the head.
    expectKinds({
        {"a total with words before it, settled by a terminal",
         "KAHU GARDEN SUPPLIES\n14 Station Rd, Levin\nPotting mix 40L\t$14.90\nSeed tray x4\t$9.60\n"
         "Tax inclusive total\t$24.50\nEFTPOS\t$24.50",
         DocKind::receipt},
        {"the balance due, settled by card",
         "FERRYSIDE STORES\nOat milk 1L\t1.85\nRye loaf\t2.60\nApples x6\t2.10\nBALANCE DUE\t\u00A36.55\n"
         "CARD\t\u00A36.55",
         DocKind::receipt},
        {"the sale stamped at the foot",
         "Wren & Pike Coffee\nFlat white\t$4.60\nCinnamon roll\t$5.20\nAmount to pay\t$9.80\nThank you!\n"
         "08/03/2026 07:52 Till 2",
         DocKind::receipt},
    });
}

// Papers that say what they are in a name the broader wording lacked.
TEST(DocumentClassificationEveryday, aPaperNamedAsItsKindIsThatKind)
{
    // Credit notes and credit memos count as invoices, although money goes back to the customer.
    // In the third sample "Invoice 2207" has no word such as "number" between, and a GST number
    // stands above it. The appointment is with a physiotherapist, but the text is about a time and
    // how to move it, so it is a booking and not medical.
    expectKinds({
        {"a credit note", "Alder Joinery\nCREDIT NOTE CN-0087\nDate 14/09/2026\nReturned hinges\t\u00A318.00\n"
                          "Credited to your account\t\u00A318.00",
         DocKind::invoice},
        {"a credit memo", "Halyard Marine Supply\nCredit memo\nReference 55120\nDamaged fender returned\t$64.00",
         DocKind::invoice},
        {"an invoice headed by its own number", "Harakeke Design\nGST Number 118-402-771\nInvoice 2207\n"
                                                "Date 04/05/2026\nLogo design\t$900.00\nGST\t$135.00\nTotal\t$1,035.00",
         DocKind::invoice},
        {"an appointment confirmed", "Birchwood Physiotherapy\nYour appointment is confirmed\nThursday 8 October 2026, "
                                     "10:15 am\nWith: Sam Okafor\nTo reschedule please call us a day ahead.",
         DocKind::booking},
    });
}
